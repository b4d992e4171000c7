// Fuzz target: lists of slots decoded from the input, sorted by the store
// and by the exchange sort word for word; every slot must agree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/store_checks.h"
#include "tests/support/store_model.h"
#include "store/entry_order.h"
#include "store/exchange_order.h"

namespace {

// Keeps the literal sort quick enough for many runs a second.
constexpr std::size_t max_slots = 400;

// Byte b of the input: an entry of one of a few tags chosen by the first
// byte (how many tags), or one of the two free tags.
std::vector<s_Database_entry> decode_list(const std::uint8_t* data, std::size_t size,
                                          std::vector<char>* identity) {
  std::vector<s_Database_entry> list;
  if (size == 0) return list;
  const unsigned tags = 1 + data[0] % 16;
  const std::size_t count = std::min(size - 1, max_slots);
  identity->assign(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const byte b = data[1 + i];
    if (b >= 0xF0) {
      list.push_back({DBTag(b & 1 ? DBTag::grown_number : DBTag::default_number), 0, nullptr});
    } else {
      const dword t = b % tags;
      // Near the top of the entries' range too: table 254.
      const DBTag tag(static_cast<byte>(t % 3 == 2 ? 254 : t % 3), static_cast<byte>(t / 3), static_cast<word>(t));
      list.push_back({tag, 0, reinterpret_cast<DBData*>(&(*identity)[i])});
    }
  }
  return list;
}

void check_store_sort(std::vector<s_Database_entry> list) {
  std::vector<s_Database_entry> reference = list;
  sort_entries(list.data(), static_cast<dword>(list.size()));
  literal_exchange_sort(reference.data(), static_cast<dword>(reference.size()));
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].tag != reference[i].tag) fuzz_fail("sort_entries: tag differs at slot " + std::to_string(i));
    if (list[i].dataobj != reference[i].dataobj) {
      fuzz_fail("sort_entries: entry differs at slot " + std::to_string(i));
    }
  }
}

// The raw arrangement over any 32-bit values, the highest ones included.
void check_destinations(const std::uint8_t* data, std::size_t size) {
  struct s_item {
    dword value;
    dword origin;
  };
  std::vector<dword> values;
  std::vector<s_item> items;
  for (std::size_t i = 0; i + 1 < size && values.size() < max_slots; i += 2) {
    const dword v = data[i] & 0x80 ? 0xFFFFFFFFu - data[i + 1] % 8 : data[i + 1] % 8;
    items.push_back({v, static_cast<dword>(values.size())});
    values.push_back(v);
  }
  // Each way of counting the arrangement in turn: chosen, by sweeps, by
  // blocks of 2, 8 or 2^16 slots, queues in the ring or in the tree.
  const s_exchange_ways ways[] = {exchange_ways_fastest, {0, 0}, {1, 0xFFFFFFFFu}, {3, 0}, {16, 0xFFFFFFFFu}};
  std::vector<dword> origin(values.size());
  require(exchange_origins(values.data(), static_cast<dword>(values.size()), origin.data(), ways[size % 5]),
          "exchange_origins: no memory");
  literal_exchange_sort(items.data(), items.size(), [](const s_item& x) { return x.value; });
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (origin[i] != items[i].origin) fuzz_fail("exchange_origins: slot " + std::to_string(i) + " differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> identity;
  check_store_sort(decode_list(data, size, &identity));
  check_destinations(data, size);
  return 0;
}
