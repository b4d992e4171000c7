// Tests of key allocation and of the operations on whole tables and sources.
#include "store/database.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/store_checks.h"

// Checks which keys a store hands out and what is left after whole tables or sources are removed.
// Several tests fill a Database through load_tags, which can plant repeated tags and odd gaps,
// then compare searches with fixed answers; others let insert, copy and the removals build the
// state step by step. Keys are counted per pair of table and source, and insert and copy answer
// DBTag() when they add nothing.
TEST(DatabaseKeys, EmptyStore) {
  Database db(16);
  for (int t = 0; t < 255; ++t) {
    for (int s = 0; s < 256; s += 51) {
      ASSERT_EQ(db.search_free_key(static_cast<byte>(t), static_cast<byte>(s)), 0);
      ASSERT_EQ(db.search_last_free_key(static_cast<byte>(t), static_cast<byte>(s)), 0);
    }
  }
  EXPECT_EQ(db.search_table_entry(0), 1u);
  EXPECT_EQ(db.entry_table_tag(db.search_table_entry(0)), 255);
}

// In these rows the free key is the first gap counted from 0, and the last key is the highest one
// plus 1. Keys 0, 1, 3 give 2 and 4. Key 65535 plus 1 wraps in 16 bits to 0. Entries of another
// table or source, as in the last row, leave both at 0.
TEST(DatabaseKeys, FreeAndLastKeysOfOneGroup) {
  const struct {
    std::initializer_list<DBTag> tags;
    word free_key;
    word last_key;
  } cases[] = {
      {{DBTag(7, 0, 0), DBTag(7, 0, 1), DBTag(7, 0, 2)}, 3, 3},
      {{DBTag(7, 0, 0), DBTag(7, 0, 1), DBTag(7, 0, 3)}, 2, 4},
      {{DBTag(7, 0, 1), DBTag(7, 0, 2)}, 0, 3},
      {{DBTag(7, 0, 5), DBTag(7, 0, 6), DBTag(7, 0, 7)}, 0, 8},
      {{DBTag(7, 0, 0), DBTag(7, 0, 65535)}, 1, 0},
      {{DBTag(6, 0, 9), DBTag(7, 1, 4), DBTag(8, 0, 0)}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tags.begin()->number());
    Database db(16);
    load_tags(&db, c.tags);
    ASSERT_EQ(db.nb_entry(), c.tags.size());
    EXPECT_EQ(db.search_free_key(7, 0), c.free_key);
    EXPECT_EQ(db.search_last_free_key(7, 0), c.last_key);
  }
}

// The last two rows differ only in (5, 4, 0): with it the empty group (5, 3) gets key 1, without
// it key 0. The answer thus depends on neighbouring entries as well as on the group asked for.
TEST(DatabaseKeys, FreeKeyWalkQuirks) {
  const struct {
    std::initializer_list<DBTag> tags;
    byte table, source;
    word expected;
  } cases[] = {
      // The walk runs on over another source of the same table.
      {{DBTag(7, 0, 0), DBTag(7, 1, 1)}, 7, 0, 2},
      // The search for (7, 1, 0) stops on (7, 0, 0) and walks from there.
      {{DBTag(7, 0, 0)}, 7, 1, 1},
      {{DBTag(5, 1, 0), DBTag(5, 2, 0), DBTag(5, 4, 0)}, 5, 3, 1},
      {{DBTag(5, 1, 0), DBTag(5, 2, 0)}, 5, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    Database db(16);
    load_tags(&db, c.tags);
    EXPECT_EQ(db.search_free_key(c.table, c.source), c.expected);
  }
}

// A table that is present yields the index of its first entry. Absent table 3 yields index 3, the
// first free slot behind three entries, so callers must check for table 255 there.
TEST(DatabaseKeys, SearchTableEntry) {
  Database db(16);
  load_tags(&db, {DBTag(2, 0, 0), DBTag(2, 0, 1), DBTag(4, 1, 3)});
  EXPECT_EQ(db.search_table_entry(2), 0u);
  EXPECT_EQ(db.search_table_entry(4), 2u);
  EXPECT_EQ(db.search_table_entry(3), 3u);
  EXPECT_EQ(db.entry_table_tag(3), 255);
}

TEST(DatabaseKeys, InsertAndCopyNeverReuseATag) {
  // Equal tags mislead the walk onto a key in use: nothing is added.
  Database db(16);
  load_tags(&db, {DBTag(2, 0, 0), DBTag(3, 1, 0), DBTag(3, 1, 0), DBTag(3, 1, 1)});
  const byte b = 0;
  EXPECT_EQ(db.insert(3, &b, 1), DBTag());
  EXPECT_EQ(db.copy(DBTag(3, 1, 1), 1), DBTag());
  EXPECT_EQ(db.nb_entry(), 4u);

  // All 65,536 keys of (9, 1) in use.
  std::vector<s_test_entry> entries;
  // The counter is a dword because a 16-bit one would wrap from 65535 to 0 and the loop would not
  // end.
  for (dword k = 0; k < 65536; ++k) entries.push_back({9, static_cast<word>(k), {}});
  const std::string path = scratch_path("full_group.dba");
  write_bytes(path, archive_image(entries));
  Database full(16);
  ASSERT_EQ(full.load_dba_file(path.c_str(), 1), e_file_result::ok);
  ASSERT_EQ(full.nb_entry(), 65536u);
  EXPECT_EQ(full.insert(9, &b, 1), DBTag());
  EXPECT_EQ(full.copy(DBTag(9, 1, 7), 1), DBTag());
  EXPECT_EQ(full.nb_entry(), 65536u);
  EXPECT_EQ(full.insert(9, &b, 0), DBTag());
  // Only the group (9, 1) is full, so a change of default source makes key 0 available again.
  full.default_source(2);
  EXPECT_EQ(full.insert(9, &b, 1), DBTag(9, 2, 0));
  EXPECT_EQ(check_invariants(full), "");
}

TEST(DatabaseKeys, CopyIntoAnotherSource) {
  Database db(16);
  db.default_source(0);
  const byte b[3] = {4, 5, 6};
  const DBTag source = db.insert(7, b, 3);
  ASSERT_EQ(source, DBTag(7, 0, 0));
  const DBTag copied = db.copy(source, 1);
  // The key is 1, not 0: the search for (7, 1, 0) stops on (7, 0, 0) and walks on from its key.
  EXPECT_EQ(copied, DBTag(7, 1, 1));
  ASSERT_EQ(db.nb_entry(), 2u);
  byte out[3] = {};
  ASSERT_TRUE(db.select(out, copied, 3));
  EXPECT_EQ(std::vector<byte>(out, out + 3), std::vector<byte>(b, b + 3));
  // Shortening the copy must leave the source at 3 bytes, which shows that the two entries do not
  // share their data.
  db.update(copied, b, 1);
  EXPECT_EQ(db.entry_length(source), 3);
  // The walk passes key 0 in source 0 and key 1 in source 1, so the next key is 2.
  EXPECT_EQ(db.copy(source, 0), DBTag(7, 0, 2));
  EXPECT_EQ(db.copy(DBTag(7, 3, 0), 1), DBTag());
  EXPECT_EQ(db.copy(DBTag(), 1), DBTag());
  EXPECT_EQ(db.nb_entry(), 3u);
  EXPECT_EQ(check_invariants(db), "");
}

TEST(DatabaseKeys, RemoveTableAndSource) {
  Database db(16);
  const byte b = 1;
  for (const byte source : {byte{0}, byte{1}, byte{2}}) {
    db.default_source(source);
    for (const byte table : {byte{1}, byte{3}, byte{5}}) {
      db.insert(table, &b, 1);
      db.insert(table, &b, 1);
    }
  }
  // Three sources, three tables and two inserts each make 18 entries. This removal leaves 17,
  // table 3 then takes its remaining 5 to leave 12, and source 1 takes two each from tables 1 and
  // 5 to leave 8.
  db.remove(DBTag(3, 0, 0));
  ASSERT_EQ(db.nb_entry(), 17u);
  db.remove_table(3);  // no (3, 0, 0) left
  EXPECT_EQ(db.nb_entry(), 12u);
  for (dword i = 0; i < db.nb_entry(); ++i) EXPECT_NE(db.entry_table_tag(i), 3);
  EXPECT_EQ(check_invariants(db), "");
  db.remove_source(1);
  EXPECT_EQ(db.nb_entry(), 8u);
  for (dword i = 0; i < db.nb_entry(); ++i) EXPECT_NE(db.get_tag(i).source(), 1);
  db.remove_table(9);
  db.remove_source(9);
  EXPECT_EQ(db.nb_entry(), 8u);
  EXPECT_EQ(db.get_tag(0), DBTag(1, 0, 0));
  EXPECT_EQ(db.get_tag(7), DBTag(5, 2, 1));
  EXPECT_EQ(check_invariants(db), "");
}

TEST(DatabaseKeys, RemoveTableWithEqualFirstTags) {
  Database db(16);
  load_tags(&db, {DBTag(4, 0, 0), DBTag(4, 0, 0), DBTag(4, 0, 0), DBTag(4, 2, 8), DBTag(3, 0, 1),
                  DBTag(5, 0, 0)});
  // Three entries share the table's first tag, so the removal must clear the whole run as well as
  // (4, 2, 8), wherever its search lands in it.
  db.remove_table(4);
  ASSERT_EQ(db.nb_entry(), 2u);
  EXPECT_EQ(db.get_tag(0), DBTag(3, 0, 1));
  EXPECT_EQ(db.get_tag(1), DBTag(5, 0, 0));
  EXPECT_EQ(check_invariants(db), "");
}
