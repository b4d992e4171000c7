// The store's sort against the exchange sort itself, on many kinds of list.
#include "store/entry_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/store_model.h"

namespace {

constexpr dword resize_tag = 0xFF000000u;

// Lists shaped like the ones the store sorts: a sorted part, holes from
// removals, appended entries, and a free tail of both free tags.
class ListMaker {
 public:
  explicit ListMaker(unsigned seed) : p_random(seed) {}

  std::vector<s_Database_entry> make() {
    const dword size = 16 + pick(200);
    const dword entries = pick(size);  // at least one slot stays free
    // Half the lists draw from few tags (many repeats), half carry distinct ones.
    const bool distinct = pick(2) == 0;
    const dword tags = 1 + pick(entries + 1);
    std::vector<s_Database_entry> list(size);
    dword i = 0;
    for (; i < entries; ++i) {
      list[i] = {distinct ? spread_tag(i) : entry_tag(tags), static_cast<word>(i * 7), data_for(i)};
    }
    std::shuffle(list.begin(), list.begin() + entries, p_random);
    for (; i < size; ++i) list[i] = {DBTag(pick(2) ? resize_tag : DBTag::default_number), 0, nullptr};
    shape(&list, entries);
    return list;
  }

 private:
  dword pick(dword limit) { return std::uniform_int_distribution<dword>(0, limit - 1)(p_random); }

  DBTag entry_tag(dword tags) {
    const dword t = pick(tags);
    return DBTag(static_cast<byte>(t % 5), static_cast<byte>(t / 5 % 3), static_cast<word>(t));
  }

  static DBTag spread_tag(dword i) {
    return DBTag(static_cast<byte>(i % 7), static_cast<byte>(i % 3), static_cast<word>(i));
  }

  // Any distinct non-null pointer tells entries apart; it is never followed.
  DBData* data_for(dword i) { return reinterpret_cast<DBData*>(&p_identity[i % 512]); }

  void shape(std::vector<s_Database_entry>* list, dword entries) {
    const dword style = pick(5);
    auto by_tag = [](const s_Database_entry& a, const s_Database_entry& b) { return tag_below(a, b); };
    if (style >= 1) std::stable_sort(list->begin(), list->begin() + entries, by_tag);
    if (style == 2 || style == 4) {
      // A sorted store with a batch appended behind it, as a load leaves it.
      const dword batch = pick(entries + 1);
      std::stable_sort(list->begin() + (entries - batch), list->begin() + entries, by_tag);
    }
    if (style >= 3) {
      // Holes where entries were removed.
      for (dword k = pick(4); k > 0 && entries > 0; --k) (*list)[pick(entries)] = {DBTag(), 0, nullptr};
    }
    if (style == 1 && entries > 0) (*list)[entries - 1].tag.number(pick(0x05000000u));
  }

  std::mt19937 p_random;
  char p_identity[512] = {};
};

}  // namespace

TEST(EntryOrder, MatchesTheExchangeSort) {
  ListMaker maker(2026);
  int shared_seen = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<s_Database_entry> ours = maker.make();
    std::vector<s_Database_entry> reference = ours;
    const bool shared = sort_entries(ours.data(), static_cast<dword>(ours.size()));
    literal_exchange_sort(reference.data(), static_cast<dword>(reference.size()));
    bool reference_shared = false;
    for (std::size_t i = 0; i + 1 < reference.size(); ++i) {
      ASSERT_EQ(ours[i].tag, reference[i].tag) << "round " << round << " slot " << i;
      ASSERT_EQ(ours[i].dataobj, reference[i].dataobj) << "round " << round << " slot " << i;
      ASSERT_EQ(ours[i].length, reference[i].length) << "round " << round << " slot " << i;
      reference_shared = reference_shared ||
          (reference[i].dataobj != nullptr && reference[i].tag == reference[i + 1].tag);
    }
    ASSERT_EQ(ours.back().tag, reference.back().tag);
    ASSERT_EQ(shared, reference_shared) << "round " << round;
    shared_seen += shared ? 1 : 0;
  }
  // The generator must really exercise both paths.
  EXPECT_GT(shared_seen, 300);
  EXPECT_LT(shared_seen, 2700);
}

TEST(EntryOrder, LongUnorderedListsMatchTheExchangeSort) {
  // Lists as archives in any order leave them: entries in front, free
  // slots of both tags behind, a few holes; tags distinct or repeated.
  std::mt19937 random(8);
  auto pick = [&random](dword limit) { return std::uniform_int_distribution<dword>(0, limit - 1)(random); };
  std::vector<char> identity(4096);
  // Objects are told apart by address alone; some lists carry addresses
  // with high bits set, which no packing of a slot may lose.
  const std::uintptr_t high = sizeof(std::uintptr_t) >= 8 ? std::uintptr_t{1} << (8 * sizeof(std::uintptr_t) - 3) : 0;
  const struct {
    const char* name;
    dword tags;  // 0: distinct
    dword holes;
    std::uintptr_t high_bits;
  } cases[] = {{"distinct", 0, 0, 0},         {"distinct, holes", 0, 5, 0},  {"each twice", 1500, 0, 0},
               {"each twice, holes", 1500, 9, 0}, {"few tags", 7, 3, 0},      {"few tags, no holes", 7, 0, 0},
               {"each twice, high addresses", 1500, 0, high}, {"distinct, high addresses", 0, 0, high}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const dword size = 4096;
    const dword entries = 3000;
    std::vector<s_Database_entry> ours(size, s_Database_entry{DBTag(resize_tag), 0, nullptr});
    for (dword i = 0; i < entries; ++i) {
      const dword t = c.tags == 0 ? i * 7919 % 65536 : pick(c.tags);
      const std::uintptr_t object = reinterpret_cast<std::uintptr_t>(&identity[i]) | (i % 2 == 0 ? c.high_bits : 0);
      ours[i] = {DBTag(static_cast<byte>(t % 3), 1, static_cast<word>(t)), static_cast<word>(pick(65536)),
                 reinterpret_cast<DBData*>(object)};
    }
    std::shuffle(ours.begin(), ours.begin() + entries, random);
    for (dword k = 0; k < c.holes; ++k) ours[pick(entries)] = {DBTag(), 0, nullptr};
    std::vector<s_Database_entry> reference = ours;
    const bool shared = sort_entries(ours.data(), size);
    literal_exchange_sort(reference.data(), size);
    EXPECT_EQ(shared, c.tags != 0);
    for (dword i = 0; i < size; ++i) {
      ASSERT_EQ(ours[i].tag, reference[i].tag) << "slot " << i;
      ASSERT_EQ(ours[i].dataobj, reference[i].dataobj) << "slot " << i;
      ASSERT_EQ(ours[i].length, reference[i].length) << "slot " << i;
    }
  }
}

TEST(EntryOrder, EveryShortListWithFreeSlotsBetween) {
  // Three tags and the two free tags, in every order up to seven slots.
  const dword symbols[] = {0x01000000u, 0x01000001u, 0x02000000u, DBTag::default_number, resize_tag};
  char identity[7] = {};
  int lists = 0;
  for (dword size = 1; size <= 7; ++size) {
    std::vector<dword> pick(size, 0);
    for (;;) {
      std::vector<s_Database_entry> ours(size);
      for (dword i = 0; i < size; ++i) {
        const DBTag tag(symbols[pick[i]]);
        ours[i] = {tag, 0, tag.table() == 255 ? nullptr : reinterpret_cast<DBData*>(&identity[i])};
      }
      std::vector<s_Database_entry> reference = ours;
      sort_entries(ours.data(), size);
      literal_exchange_sort(reference.data(), size);
      for (dword i = 0; i < size; ++i) {
        ASSERT_EQ(ours[i].tag, reference[i].tag) << "list " << lists << " slot " << i;
        ASSERT_EQ(ours[i].dataobj, reference[i].dataobj) << "list " << lists << " slot " << i;
      }
      ++lists;
      dword i = 0;
      while (i < size && ++pick[i] == 5) pick[i++] = 0;
      if (i == size) break;
    }
  }
  EXPECT_EQ(lists, 97655);
}

TEST(EntryOrder, SingleInsertsAndRemovalsAmongEqualTags) {
  // An ordered list with repeated tags and both free tags behind, then one
  // new entry appended, or one entry freed: one pass must leave what the
  // whole exchange sort leaves.
  std::mt19937 random(31);
  auto pick = [&random](dword limit) { return std::uniform_int_distribution<dword>(0, limit - 1)(random); };
  char identity[64] = {};
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    const dword size = 16 + pick(40);
    const dword count = 1 + pick(size - 2);
    std::vector<s_Database_entry> list(size);
    for (dword i = 0; i < size; ++i) {
      list[i] = i < count ? s_Database_entry{DBTag(1, 0, static_cast<word>(2 * pick(6))), 0,
                                             reinterpret_cast<DBData*>(&identity[i])}
                          : s_Database_entry{DBTag(pick(2) ? resize_tag : DBTag::default_number), 0, nullptr};
    }
    literal_exchange_sort(list.data(), size);
    std::vector<s_Database_entry> ours = list;
    const bool insert = count + 1 < size && pick(2) == 0;
    if (insert) {
      // An odd key: no entry carries it.
      ours[count] = {DBTag(1, 0, static_cast<word>(2 * pick(7) + 1)), 0, reinterpret_cast<DBData*>(&identity[63])};
      list = ours;
      place_last_entry(ours.data(), count + 1, true);
    } else {
      const dword index = pick(count);
      ours[index] = {DBTag(), 0, nullptr};
      list = ours;
      close_gap(ours.data(), index, count, size, true);
    }
    literal_exchange_sort(list.data(), size);
    for (dword i = 0; i < size; ++i) {
      ASSERT_EQ(ours[i].tag, list[i].tag) << (insert ? "insert" : "removal") << ", slot " << i;
      ASSERT_EQ(ours[i].dataobj, list[i].dataobj) << (insert ? "insert" : "removal") << ", slot " << i;
    }
  }
}

TEST(EntryOrder, EqualTagsTakeTheExchangeArrangement) {
  int a = 0, b = 0, c = 0;
  DBData* pa = reinterpret_cast<DBData*>(&a);
  DBData* pb = reinterpret_cast<DBData*>(&b);
  DBData* pc = reinterpret_cast<DBData*>(&c);
  // 2, 1a, 1b: the exchange sort reverses the two equal tags.
  std::vector<s_Database_entry> list(16, s_Database_entry{DBTag(), 0, nullptr});
  list[0] = {DBTag(2, 0, 0), 0, pa};
  list[1] = {DBTag(1, 0, 0), 0, pb};
  list[2] = {DBTag(1, 0, 0), 0, pc};
  EXPECT_TRUE(sort_entries(list.data(), 16));
  EXPECT_EQ(list[0].dataobj, pc);
  EXPECT_EQ(list[1].dataobj, pb);
  EXPECT_EQ(list[2].dataobj, pa);
  // A free slot in front of two equal tags reverses them too.
  list[0] = {DBTag(), 0, nullptr};
  list[1] = {DBTag(1, 0, 0), 0, pb};
  list[2] = {DBTag(1, 0, 0), 0, pc};
  EXPECT_TRUE(sort_entries(list.data(), 16));
  EXPECT_EQ(list[0].dataobj, pc);
  EXPECT_EQ(list[1].dataobj, pb);
  EXPECT_EQ(list[2].dataobj, nullptr);
}
