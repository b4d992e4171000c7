// The store against the literal model of its rules, over random operation
// sequences that include archive loads with equal tags.
#include <gtest/gtest.h>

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
          ASSERT_EQ(db.insert(table, data.data(), 2), ref.insert(table, data));
          break;
        }
      }
      ASSERT_EQ(compare_store(db, ref), "");
      ASSERT_EQ(check_invariants(db), "");
    }
  }
}
