// The store against the literal model of its rules, over random operation
// sequences that include archive loads with equal tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/store_checks.h"
#include "tests/support/store_model.h"
#include "store/database.h"

TEST(Database, MatchesTheReferenceModel) {
  std::mt19937 random(77);
  auto pick = [&random](dword limit) { return std::uniform_int_distribution<dword>(0, limit - 1)(random); };
  const std::string path = scratch_path("model.dba");
  for (int run = 0; run < 40; ++run) {
    Database db(16);
    StoreModel ref(16);
    word serial = 1;  // every entry's bytes are unique, so equal tags stay apart
    auto next_data = [&serial] {
      ++serial;
      return std::vector<byte>{static_cast<byte>(serial), static_cast<byte>(serial >> 8)};
    };
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE("run " + std::to_string(run) + " step " + std::to_string(step));
      const byte table = static_cast<byte>(pick(3));
      const byte source = static_cast<byte>(pick(3));
      switch (pick(8)) {
        case 0: {
          std::vector<s_test_entry> entries(pick(6));
          for (s_test_entry& e : entries) e = {static_cast<byte>(pick(3)), static_cast<word>(pick(4)), next_data()};
          const std::vector<byte> image = archive_image(entries);
          write_bytes(path, image);
          ASSERT_EQ(db.load_dba_file(path.c_str(), source), e_file_result::ok);
          ASSERT_EQ(ref.load_archive(image.data(), image.size(), source), e_file_result::ok);
          break;
        }
        case 1: {
          const DBTag tag = db.get_tag(pick(db.nb_entry() + 1));
          ASSERT_EQ(db.copy(tag, source), ref.copy(tag, source));
          break;
        }
        case 2: {
          const dword index = pick(db.nb_entry() + 1);
          ASSERT_EQ(db.remove(index), ref.remove(index));
          break;
        }
        case 3:
          if (pick(4) == 0) {
            db.remove_table(table);
            ref.remove_table(table);
          } else if (pick(3) == 0) {
            db.remove_source(source);
            ref.remove_source(source);
          }
          break;
        default: {
          const std::vector<byte> data = next_data();
          db.default_source(source);
          ref.default_source(source);
          ASSERT_EQ(db.insert(table, data.data(), 2), ref.insert(table, data.data(), data.size()));
          break;
        }
      }
      ASSERT_EQ(compare_store(db, ref), "");
      ASSERT_EQ(check_invariants(db), "");
    }
  }
}

namespace {

// An item of a list to sort: its value, and where it started.
struct s_item {
  dword value;
  dword origin;
};

dword value_of(const s_item& item) { return item.value; }

bool value_below(const s_item& a, const s_item& b) { return a.value < b.value; }

dword pick_below(std::mt19937* random, dword limit) {
  return std::uniform_int_distribution<dword>(0, limit - 1)(*random);
}

}  // namespace

// The model's sort against the exchange sort itself, item for item, on
// lists made the way the model meets them: mostly ascending, a few items
// out of place, many equal values, long runs of free slots at the end;
// and every fourth list in no order at all.
TEST(StoreModel, SkippingExchangeSortLeavesTheLiteralArrangement) {
  std::mt19937 random(19);
  for (int run = 0; run < 3000; ++run) {
    SCOPED_TRACE(run);
    const dword size = pick_below(&random, 60);
    const dword kinds = 1 + pick_below(&random, 12);
    std::vector<s_item> list;
    for (dword i = 0; i < size; ++i) {
      list.push_back({i < size / 2 ? pick_below(&random, kinds) : kinds + pick_below(&random, 2), i});
    }
    std::sort(list.begin(), list.end(), value_below);
    for (dword moved = pick_below(&random, 5); moved > 0 && size > 0; --moved) {
      list[pick_below(&random, size)].value = pick_below(&random, kinds + 2);
    }
    if (run % 4 == 3) std::shuffle(list.begin(), list.end(), random);
    std::vector<s_item> expected = list;
    literal_exchange_sort(expected.data(), expected.size(), value_of);
    skipping_exchange_sort(list.data(), list.size(), value_of);
    for (dword i = 0; i < size; ++i) {
      ASSERT_EQ(list[i].origin, expected[i].origin) << "slot " << i;
      ASSERT_EQ(list[i].value, expected[i].value) << "slot " << i;
    }
  }
}

// The model's sort where no values repeat, and any sort would do, keeps
// equal items in their order too: against a stable sort, on lists with a
// few items out of place and on lists in no order.
TEST(StoreModel, InsertionSortIsAStableSort) {
  std::mt19937 random(23);
  for (int run = 0; run < 1000; ++run) {
    SCOPED_TRACE(run);
    const dword size = pick_below(&random, 40);
    std::vector<s_item> list;
    for (dword i = 0; i < size; ++i) list.push_back({pick_below(&random, 1 + size / 2), i});
    if (run % 2 == 0) std::sort(list.begin(), list.end(), value_below);
    for (dword moved = pick_below(&random, 4); moved > 0 && size > 0; --moved) {
      list[pick_below(&random, size)].value = pick_below(&random, size + 1);
    }
    std::vector<s_item> expected = list;
    std::stable_sort(expected.begin(), expected.end(), value_below);
    insertion_sort(list.data(), list.size(), value_of);
    for (dword i = 0; i < size; ++i) ASSERT_EQ(list[i].origin, expected[i].origin) << "slot " << i;
  }
}
