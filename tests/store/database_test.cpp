// Tests of Database: construction, growth, lookups and single-entry operations.
#include "store/database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/store_checks.h"
#include "tests/support/store_model.h"

namespace {

// Exercises a Database through its life: creation, growth, insertion, lookup, update, removal and
// listing. Entries stand in tag order at the front of the list and free slots, whose table is 255,
// stand behind them. Two free tags occur: DBTag(), which is (255, 255, 0), in the first slots and
// in freed ones, and (255, 0, 0) in slots added by growth. Small tests pin down single operations
// with worked values, a StoreModel gives the expected text of a long listing, and a random run
// calls check_invariants after each step. The helper here captures standard output, because
// debug() prints its listing rather than returning it.
std::string listing_of(const Database& db) {
  testing::internal::CaptureStdout();
  db.debug();
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Database, ConstructsAtLeastSixteenSlots) {
  const struct {
    dword asked;
    dword slots;
  } cases[] = {{0, 16}, {15, 16}, {16, 16}, {17, 17}, {256, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    Database db(c.asked);
    EXPECT_EQ(db.list_size(), c.slots);
    EXPECT_EQ(db.nb_entry(), 0u);
    EXPECT_EQ(db.default_source(), 1);
    EXPECT_EQ(db.entry_table_tag(0), 255);
    EXPECT_EQ(db.get_tag(c.slots - 1), DBTag());
    EXPECT_EQ(check_invariants(db), "");
  }
}

// EXPECT_EXIT runs the constructor in a child process, so its exit with code 1 does not end the
// test program itself.
TEST(DatabaseDeathTest, EndsWithAMessageWhenTheListCannotBeHad) {
  // 2^32 - 1 slots of 16 bytes: more memory than any machine here offers.
  EXPECT_EXIT(Database db(0xFFFFFFFFu), testing::ExitedWithCode(1), "");
}

TEST(Database, GrowsWhenTheLastFreeSlotFills) {
  Database db(16);
  const byte b = 1;
  // Fifteen entries leave slot 15 free, so the size stays 16. The next insert takes that slot and
  // the list doubles to 32, which keeps free slots behind the entries.
  for (int i = 0; i < 15; ++i) ASSERT_NE(db.insert(2, &b, 1), DBTag());
  EXPECT_EQ(db.list_size(), 16u);
  EXPECT_EQ(db.get_tag(15), DBTag());
  ASSERT_EQ(db.insert(2, &b, 1), DBTag(2, 1, 15));
  EXPECT_EQ(db.nb_entry(), 16u);
  EXPECT_EQ(db.list_size(), 32u);
  for (dword i = 16; i < 32; ++i) EXPECT_EQ(db.get_tag(i), DBTag(255, 0, 0)) << i;
  // Index 32 lies one past the end of the list; get_tag answers with the default tag for it.
  EXPECT_EQ(db.get_tag(32), DBTag());
  EXPECT_EQ(check_invariants(db), "");
}

// Growth without a full list mixes both kinds of free slot: 3 entries, 16 new slots at 3 to 18,
// then the 13 old ones at 19 to 31.
TEST(Database, ResizeKeepsTheListInOrder) {
  Database db(16);
  const byte b = 1;
  for (int i = 0; i < 3; ++i) db.insert(2, &b, 1);
  db.resize();
  EXPECT_EQ(db.list_size(), 32u);
  EXPECT_EQ(db.nb_entry(), 3u);
  // The 16 new (255, 0, 0) slots sort before the 13 default ones left.
  EXPECT_EQ(db.get_tag(3), DBTag(255, 0, 0));
  EXPECT_EQ(db.get_tag(18), DBTag(255, 0, 0));
  EXPECT_EQ(db.get_tag(19), DBTag());
  EXPECT_EQ(check_invariants(db), "");
}

TEST(Database, InsertRefusesWhatItCannotStore) {
  Database db(16);
  const byte b = 7;
  EXPECT_EQ(db.insert(3, &b, 0), DBTag());
  // Table 255 marks a free slot, so an entry stored under it could not be told from an empty
  // place.
  EXPECT_EQ(db.insert(255, &b, 1), DBTag());
  EXPECT_EQ(db.nb_entry(), 0u);
  db.default_source(4);
  EXPECT_EQ(db.insert(3, &b, 1), DBTag(3, 4, 0));
  EXPECT_EQ(db.insert(3, &b, 1), DBTag(3, 4, 1));
  EXPECT_EQ(db.insert(2, &b, 1), DBTag(2, 4, 0));
  // The entry of table 2 went in last but moves to the front, so an index held from before an
  // insert may now mean another entry.
  EXPECT_EQ(db.get_tag(0), DBTag(2, 4, 0));
  EXPECT_EQ(check_invariants(db), "");
}

TEST(Database, RemoveByTagAndIndex) {
  Database db(16);
  const byte b[3] = {10, 20, 30};
  const DBTag t1 = db.insert(1, &b[0], 1);
  const DBTag t2 = db.insert(1, &b[1], 1);
  const DBTag t3 = db.insert(1, &b[2], 1);
  ASSERT_TRUE(db.remove(t2));
  EXPECT_EQ(db.nb_entry(), 2u);
  EXPECT_EQ(db.get_tag(0), t1);
  EXPECT_EQ(db.get_tag(1), t3);
  // The bytes must move down together with their tag when the gap closes.
  EXPECT_EQ(entry_bytes(db, 1), std::vector<byte>{30});
  EXPECT_FALSE(db.remove(t2));
  EXPECT_FALSE(db.remove(DBTag()));
  // The dword asks for removal by index instead of by tag. With two entries left, index 2 is the
  // first free slot and is refused.
  EXPECT_FALSE(db.remove(dword{2}));
  EXPECT_EQ(check_invariants(db), "");
  ASSERT_TRUE(db.remove(dword{0}));
  EXPECT_EQ(db.get_tag(0), t3);
  EXPECT_EQ(db.get_tag(15), DBTag());
  EXPECT_EQ(check_invariants(db), "");
}

// The sixteenth insert grows the list, so slots 16 to 31 carry (255, 0, 0). The removed entry's
// slot becomes (255, 255, 0), which sorts last: the grown slots shift to 15 to 30 and the freed
// one ends at 31.
TEST(Database, FreedSlotsSortBehindGrownOnes) {
  Database db(16);
  const byte b = 1;
  for (int i = 0; i < 16; ++i) db.insert(1, &b, 1);
  ASSERT_EQ(db.list_size(), 32u);
  ASSERT_TRUE(db.remove(DBTag(1, 1, 3)));
  EXPECT_EQ(db.get_tag(15), DBTag(255, 0, 0));
  EXPECT_EQ(db.get_tag(30), DBTag(255, 0, 0));
  EXPECT_EQ(db.get_tag(31), DBTag());
  EXPECT_EQ(check_invariants(db), "");
}

TEST(Database, TagsNotFoundChangeNothing) {
  Database db(16);
  const byte b[2] = {1, 2};
  db.insert(4, &b[0], 1);
  db.insert(6, &b[1], 1);
  // Absent tags whose search stops on a neighbouring entry or a free slot.
  const DBTag absent[] = {DBTag(5, 1, 0), DBTag(4, 1, 1), DBTag(0, 0, 0), DBTag(),
                          DBTag(255, 255, 0), DBTag(255, 0, 0)};
  for (const DBTag tag : absent) {
    SCOPED_TRACE(tag.number());
    // The value 99 is a marker: a failed select must leave the caller's buffer as it was.
    byte target = 99;
    EXPECT_FALSE(db.select(&target, tag, 1));
    EXPECT_EQ(target, 99);
    EXPECT_EQ(db.entry_length(tag), 0);
    // The byte offered here is 2, so entry 0 would no longer read 1 below if the update had hit
    // the neighbour.
    db.update(tag, &b[1], 1);
    EXPECT_FALSE(db.remove(tag));
  }
  EXPECT_EQ(db.nb_entry(), 2u);
  EXPECT_EQ(entry_bytes(db, 0), std::vector<byte>{1});
  EXPECT_EQ(db.entry_table_tag(2), 255);
  EXPECT_EQ(db.get_tag(2).table(), 255);
  EXPECT_EQ(db.get_tag(1000), DBTag());
}

// The length passed is the room in the target, not a demand. Asking for 6 of 4 stored bytes leaves
// the last two at 9, and asking for 2 leaves the rest of the entry uncopied.
TEST(Database, SelectCopiesTheSmallerLength) {
  Database db(16);
  const byte b[4] = {1, 2, 3, 4};
  const DBTag tag = db.insert(8, b, 4);
  byte wide[6] = {9, 9, 9, 9, 9, 9};
  ASSERT_TRUE(db.select(wide, tag, 6));
  const byte expect_wide[6] = {1, 2, 3, 4, 9, 9};
  EXPECT_EQ(std::memcmp(wide, expect_wide, 6), 0);
  byte narrow[4] = {9, 9, 9, 9};
  ASSERT_TRUE(db.select(narrow, dword{0}, 2));
  const byte expect_narrow[4] = {1, 2, 9, 9};
  EXPECT_EQ(std::memcmp(narrow, expect_narrow, 4), 0);
  EXPECT_FALSE(db.select(narrow, dword{1}, 2));
}

TEST(Database, UpdateReplacesTheWholeEntry) {
  Database db(16);
  const byte b[5] = {1, 2, 3, 4, 5};
  const DBTag tag = db.insert(8, b, 2);
  db.update(tag, b + 1, 5 - 1);
  EXPECT_EQ(db.entry_length(tag), 4);
  EXPECT_EQ(entry_bytes(db, 0), (std::vector<byte>{2, 3, 4, 5}));
  db.update(tag, b + 4, 1);
  EXPECT_EQ(entry_bytes(db, 0), std::vector<byte>{5});
  // A length of 0 does not empty the entry; it keeps its last content, the single byte 5.
  db.update(tag, b, 0);
  EXPECT_EQ(entry_bytes(db, 0), std::vector<byte>{5});
  EXPECT_EQ(db.get_tag(0), tag);
}

// Only a rewrite of a found entry succeeds; the others keep every entry.
TEST(Database, UpdateTellsWhetherItRewroteTheEntry) {
  struct s_case {
    const char* label;
    DBTag tag;
    word length;
    bool rewritten;
  };
  Database db(16);
  const byte b[3] = {1, 2, 3};
  const DBTag tag = db.insert(8, b, 1);
  const s_case cases[] = {
      {"found", tag, 3, true},
      {"length 0", tag, 0, false},
      {"another key", DBTag(8, 1, 1), 2, false},
      {"the default tag", DBTag(), 2, false},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row starts again from a one-byte entry, since the first row leaves three bytes behind
    // and the refused rows expect a length of 1.
    db.update(tag, b, 1);
    EXPECT_EQ(db.update(c.tag, b, c.length), c.rewritten);
    EXPECT_EQ(db.entry_length(tag), c.rewritten ? c.length : 1);
    EXPECT_EQ(db.nb_entry(), 1u);
  }
}

TEST(Database, ListsEntriesInTheFixedFormat) {
  Database db(16);
  EXPECT_EQ(listing_of(db), "Entry | Table | Source | Key   | Data Length\n");
  // The data length column is four places wide as a minimum: 40 is padded on the left, while 40000
  // takes a fifth place and is not cut.
  std::vector<byte> big(40000, 1);
  db.default_source(1);
  db.insert(3, big.data(), 40);
  db.default_source(255);
  db.insert(254, big.data(), 40000);
  EXPECT_EQ(listing_of(db),
            "Entry | Table | Source | Key   | Data Length\n"
            "    0 |     3 |      1 |     0 |   40\n"
            "    1 |   254 |    255 |     0 | 40000\n");
}

TEST(Database, ListingMatchesPrintfForEveryWidth) {
  // Indexes past 9999, keys and lengths of every digit count, lengths past
  // the column's four places: each line as printf would format it.
  std::vector<s_test_entry> entries;
  const word lengths[] = {0, 7, 42, 999, 1000, 65535};
  // Table numbers i % 255 stop at 254 and so stay clear of the free mark. The keys i * 5 + 4 reach
  // 59999 at most, which fits a word and cannot meet the 65535 of entry 0.
  for (dword i = 0; i < 12000; ++i) {
    // Distinct tags keep the model's sort quick; keys run from 1 to 5 digits.
    const word key = i == 0 ? 65535 : static_cast<word>(i * 5 + 4);
    // Each thousandth entry takes the next value of the table, so entry 5000 has 65535 bytes; the
    // others have 0 to 10.
    const word length = i % 1000 == 0 ? lengths[i / 1000 % 6] : static_cast<word>(i % 11);
    entries.push_back({static_cast<byte>(i % 255), key, std::vector<byte>(length, 1)});
  }
  const std::string path = scratch_path("widths.dba");
  const std::vector<byte> image = archive_image(entries);
  write_bytes(path, image);
  Database db(16);
  StoreModel model(16);
  ASSERT_EQ(db.load_dba_file(path.c_str(), 7), e_file_result::ok);
  ASSERT_EQ(model.load_archive(image.data(), image.size(), 7), e_file_result::ok);
  EXPECT_EQ(listing_of(db), model.listing());
}

TEST(Database, RandomOperationsKeepTheInvariants) {
  Database db(16);
  std::vector<byte> payload(300);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<byte>(i);
  unsigned seed = 12345;
  // The fixed seed repeats the same run each time, so a failing step number can be found again.
  // The high bits are used because the low bits of such a generator repeat after short cycles.
  auto next = [&seed](unsigned limit) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % limit;
  };
  dword previous_size = db.list_size();
  for (int step = 0; step < 4000; ++step) {
    const byte table = static_cast<byte>(next(4));
    // Two cases of five insert, two remove and one copies, so the store fills and drains in turn.
    switch (next(5)) {
      case 0:
      case 1:
        db.default_source(static_cast<byte>(next(3)));
        db.insert(table, payload.data(), static_cast<word>(next(300)));
        break;
      case 2:
        // The index may be up to one past the first free slot, so the tag can be a free one, which
        // remove must refuse. The other cases likewise reach one slot beyond the entries.
        db.remove(db.get_tag(next(db.nb_entry() + 2)));
        break;
      case 3:
        db.copy(db.get_tag(next(db.nb_entry() + 1)), static_cast<byte>(next(3)));
        break;
      default:
        db.remove(dword{next(db.nb_entry() + 1)});
        break;
    }
    ASSERT_EQ(check_invariants(db), "") << "step " << step;
    const dword size = db.list_size();
    // One step may double the list once at most, and removals do not shrink it.
    ASSERT_TRUE(size == previous_size || size == 2 * previous_size);
    previous_size = size;
  }
}
