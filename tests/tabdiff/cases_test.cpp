// tabdiff on hand-made cases: shifted keys, record lengths that differ,
// entries sharing a tag, an archive against a table file, values and names.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabdiff/field_names.h"
#include "tabdiff/value_json.h"
#include "temp_dir.h"
#include "tests/tabdiff/diff_files.h"

namespace {

// Records "INT id; STRING 7 name", named by the text table.
const s_test_layout id_name{4, {{type_int, 4}, {type_string, 7}}, {"id", "name"}};

// Lays a record out by hand as 4 bytes of id, low byte first, then 8 bytes of name, zero-filled to
// the end. A name of up to 7 characters therefore keeps its terminating zero and the record stays
// at 12 bytes, while one longer than 8 would make the record grow.
std::string id_record(int id, const std::string& name) {
  std::string record(12, '\0');
  // Id 1000 is 0x3E8, so the first four bytes become E8 03 00 00.
  for (int i = 0; i < 4; ++i) record[static_cast<std::size_t>(i)] = static_cast<char>((id >> (8 * i)) & 0xFF);
  // Replaces as many characters as the name has, so the length is unchanged and the zeros behind
  // the name remain.
  record.replace(4, name.size(), name);
  return record;
}

// Each record differs from the others in both id and name, so a record that turns up at another
// key can be matched to one old key only. Record 5 is id 1005, name "n5".
std::vector<std::string> id_records(int n) {
  std::vector<std::string> records;
  for (int i = 0; i < n; ++i) records.push_back(id_record(1000 + i, "n" + std::to_string(i)));
  return records;
}

// Writes both table files and the text table into dir, then runs the comparison on them. Options
// are taken by value because the three paths are appended to them, and the order old, new, text
// table is what gives each file its role.
s_diff_run diff_table_files(const TempDir& dir, const std::vector<std::string>& old_records,
                            const std::vector<std::string>& new_records,
                            std::vector<std::string> options = {}) {
  // The 12 goes into the file header as the record length and has to equal the size id_record
  // gives. The builder does not compare the two.
  write_text(dir.path("old.dbt"), table_file_bytes(4, 12, old_records));
  write_text(dir.path("new.dbt"), table_file_bytes(4, 12, new_records));
  write_text(dir.path("t.txt"), id_name.text_table());
  options.insert(options.end(), {dir.path("old.dbt"), dir.path("new.dbt"), dir.path("t.txt")});
  return run_tabdiff(options);
}

TEST(TabdiffShift, ARemovedRecordIsSaidOnceAndLaterChangesByBothKeys) {
  TempDir dir;
  const std::vector<std::string> old_records = id_records(1000);
  std::vector<std::string> new_records = old_records;
  // From here on NEW's key i holds OLD's record i + 1 for every i from 5 up.
  new_records.erase(new_records.begin() + 5);
  // Key 500 in NEW is OLD's key 501 after the removal. The name stays "n501", so the id is the
  // only field that differs and the record is still reported as changed, under both of its keys.
  new_records[500] = id_record(7, "n501");
  const s_diff_run run = diff_table_files(dir, old_records, new_records);
  // The counts add up to OLD's 1000 records: 1 removed, 1 changed, keys 0..4 equal, and the 994
  // keys 6..999 less the changed one give 993 moved.
  EXPECT_EQ(run.out,
            "table 4: record at key 5 removed, keys 6..999 moved down by 1\n"
            "table 4 key 501 (key 500 in NEW): id 1501 -> 7\n"
            "1 table compared: 0 added, 1 removed, 1 changed, 993 moved, 5 equal\n");
  EXPECT_EQ(run.status, 1);
}

TEST(TabdiffShift, ShiftsOfSeveralRecordsBothWays) {
  struct s_shift_case {
    // Key of the first record removed or inserted, counted in the 20 records of OLD.
    int at;
    int removed;  // records removed at `at`, or inserted when negative
    const char* line;
  };
  // The cases cover a shift at the very start, one in the middle, one that leaves a single record
  // behind it (singular "key 19"), and insertions. Ranges of moved keys are OLD's keys: inserting
  // two records at 3 moves 3..19, although the added ones then sit at 3..4.
  const s_shift_case cases[] = {
      {0, 1, "table 4: record at key 0 removed, keys 1..19 moved down by 1\n"},
      {7, 3, "table 4: records at keys 7..9 removed, keys 10..19 moved down by 3\n"},
      {18, 1, "table 4: record at key 18 removed, key 19 moved down by 1\n"},
      {7, -1, "table 4: record at key 7 added (id 99, name \"new0\"), keys 7..19 moved up by 1\n"},
      {3, -2, "table 4: records at keys 3..4 added (id 99, name \"new0\"), (id 100, name \"new1\"),"
              " keys 3..19 moved up by 2\n"},
  };
  for (const s_shift_case& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh directory for each case, so no files are carried over from the case before.
    TempDir dir;
    const std::vector<std::string> old_records = id_records(20);
    std::vector<std::string> new_records = old_records;
    if (c.removed > 0) {
      new_records.erase(new_records.begin() + c.at, new_records.begin() + c.at + c.removed);
    }
    // Does not run for a removal, where -c.removed is negative. Inserting at c.at + i keeps the
    // new records in order: for {3, -2} id 99 lands at key 3 and id 100 at key 4.
    for (int i = 0; i < -c.removed; ++i) {
      new_records.insert(new_records.begin() + c.at + i, id_record(99 + i, "new" + std::to_string(i)));
    }
    const s_diff_run run = diff_table_files(dir, old_records, new_records);
    // The + 1 keeps the line break, which the expected line also has. With no line break in the
    // output, npos + 1 wraps to 0 and the comparison is against an empty string, so the check
    // fails.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), c.line);
    // Two lines are the shift and the closing counts. A third would mean that moved records were
    // also listed one by one.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  }
}

// Guards the shift detection against a false match: key 4 now equals OLD's key 5, but key 5 still
// holds that record too, so the result has to be an ordinary change with nothing moved.
TEST(TabdiffShift, ChangedNeighboursAreNoShift) {
  TempDir dir;
  const std::vector<std::string> old_records = id_records(10);
  std::vector<std::string> new_records = old_records;
  new_records[4] = old_records[5];  // a copy of the next record, the rest in place
  const s_diff_run run = diff_table_files(dir, old_records, new_records);
  EXPECT_EQ(run.out,
            "table 4 key 4: id 1004 -> 1005, name \"n4\" -> \"n5\"\n"
            "1 table compared: 0 added, 0 removed, 1 changed, 0 moved, 9 equal\n");
}

// No text table is passed, so differences are given by byte position with hex values. Bytes that
// only the longer record has are shown against an empty old value.
TEST(TabdiffLength, RecordsOfAnotherLengthAreSaidOnceAndComparedAsBytes) {
  TempDir dir;
  write_text(dir.path("old.dbt"), table_file_bytes(4, 3, {"abc", "def"}));
  // In the first record "abc" is common and 'd', 'e' (64, 65) are extra. In the second, byte 1
  // also goes from 'e' (65) to 'x' (78), giving two differences on one line.
  write_text(dir.path("new.dbt"), table_file_bytes(4, 5, {"abcde", "dxf\1\2"}));
  const s_diff_run run = run_tabdiff({dir.path("old.dbt"), dir.path("new.dbt")});
  EXPECT_EQ(run.out,
            "table 4: records are 3 bytes in OLD, 5 in NEW\n"
            "table 4 key 0: length 3 -> 5, bytes 3..4 \"\" -> \"6465\"\n"
            "table 4 key 1: length 3 -> 5, byte 1 \"65\" -> \"78\", bytes 3..4 \"\" -> \"0102\"\n"
            "1 table compared: 0 added, 0 removed, 2 changed, 0 moved, 0 equal\n");
  EXPECT_EQ(run.status, 1);
}

// Entries with the same table and key are paired first with first, second with second, and
// numbered from 1 in the output. Here "A" meets "A", "B" (42) meets "D" (44), and "E" (45) has no
// partner and counts as added.
TEST(TabdiffSharedTags, EntriesOfOneTagAreMatchedInOrderAndSaidSo) {
  TempDir dir;
  write_text(dir.path("old.dba"), archive_bytes({{4, 2, "A"}, {4, 2, "B"}, {4, 3, "C"}}));
  write_text(dir.path("new.dba"), archive_bytes({{4, 2, "A"}, {4, 2, "D"}, {4, 2, "E"}, {4, 3, "C"}}));
  const s_diff_run run = run_tabdiff({dir.path("old.dba"), dir.path("new.dba")});
  EXPECT_EQ(run.out,
            "table 4 key 2 entry 2: byte 0 \"42\" -> \"44\"\n"
            "table 4 key 2 entry 3: added (length 1, hex \"45\")\n"
            "1 table compared: 1 added, 0 removed, 1 changed, 0 moved, 2 equal\n");
  // Each file gets its own message with its own number of entries, 2 in OLD and 3 in NEW. They go
  // to standard error, so the differences on standard output can still be compared exactly.
  EXPECT_EQ(run.err, "tabdiff: " + dir.path("old.dba") +
                         ": table 4 key 2 is carried by 2 entries; they are matched by their order\n"
                         "tabdiff: " + dir.path("new.dba") +
                         ": table 4 key 2 is carried by 3 entries; they are matched by their order\n");
}

// A table file holds one table, so the comparison is limited to that one: the archive's table 3 is
// neither reported as removed nor counted, and the total is 1 table.
TEST(TabdiffKinds, AnArchiveAgainstATableFileComparesThatTable) {
  TempDir dir;
  write_text(dir.path("game.dba"), archive_bytes({{3, 0, "x"}, {4, 0, "ab"}, {4, 1, "cd"}}));
  write_text(dir.path("four.dbt"), table_file_bytes(4, 2, {"ab", "cX"}));
  // Run both ways round, because the kind of file must not depend on its position. Byte 1 of key 1
  // is 'd' (64) in the archive and 'X' (58) in the table file, so old and new values trade places.
  for (bool archive_first : {true, false}) {
    const std::string a = dir.path(archive_first ? "game.dba" : "four.dbt");
    const std::string b = dir.path(archive_first ? "four.dbt" : "game.dba");
    const s_diff_run run = run_tabdiff({a, b});
    EXPECT_EQ(run.out, std::string("table 4 key 1: byte 1 ") + (archive_first ? "\"64\" -> \"58\"" : "\"58\" -> \"64\"") +
                           "\n1 table compared: 0 added, 0 removed, 1 changed, 0 moved, 1 equal\n");
  }
}

// An empty side makes each record of the other side added or removed, depending on the order. Two
// empty sides give zero tables and status 0.
TEST(TabdiffKinds, DevNullIsAFileWithoutRecords) {
  TempDir dir;
  write_text(dir.path("a.dba"), archive_bytes({{4, 0, "ab"}}));
  EXPECT_EQ(run_tabdiff({"/dev/null", dir.path("a.dba")}).out,
            "table 4 key 0: added (length 2, hex \"6162\")\n"
            "1 table compared: 1 added, 0 removed, 0 changed, 0 moved, 0 equal\n");
  // With --summary a line of counts per table takes the place of the record lines. The option
  // stands behind the file names here, which the command line allows.
  EXPECT_EQ(run_tabdiff({dir.path("a.dba"), "/dev/null", "--summary"}).out,
            "table 4: 0 added, 1 removed, 0 changed, 0 moved, 0 equal\n"
            "1 table compared: 0 added, 1 removed, 0 changed, 0 moved, 0 equal\n");
  const s_diff_run same = run_tabdiff({"/dev/null", "/dev/null"});
  EXPECT_EQ(same.out, "0 tables compared: 0 added, 0 removed, 0 changed, 0 moved, 0 equal\n");
  EXPECT_EQ(same.status, 0);
}

// Table 3 differs in its only byte, 'x' (78) to 'y' (79); table 4 keeps key 0 and gains key 1.
// Each case selects or reshapes that same result, so the expected counts can be worked out from
// these two files.
TEST(TabdiffOptions, TableQuietSummaryAndJsonLines) {
  TempDir dir;
  write_text(dir.path("a.dba"), archive_bytes({{3, 0, "x"}, {4, 0, "ab"}}));
  write_text(dir.path("b.dba"), archive_bytes({{3, 0, "y"}, {4, 0, "ab"}, {4, 1, "c"}}));
  struct s_option_case {
    std::vector<std::string> options;
    const char* out;
  };
  // With --table=4 the change in table 3 disappears from both the lines and the counts. With
  // --quiet nothing is printed, yet the loop below still expects status 1, so the verdict does not
  // depend on output.
  const s_option_case cases[] = {
      {{"--table=4"}, "table 4 key 1: added (length 1, hex \"63\")\n"
                      "1 table compared: 1 added, 0 removed, 0 changed, 0 moved, 1 equal\n"},
      {{"--quiet"}, ""},
      {{"--summary", "--format=jsonl"},
       "{\"op\":\"table\",\"table\":3,\"added\":0,\"removed\":0,\"changed\":1,\"moved\":0,\"equal\":0}\n"
       "{\"op\":\"table\",\"table\":4,\"added\":1,\"removed\":0,\"changed\":0,\"moved\":0,\"equal\":1}\n"
       "{\"op\":\"summary\",\"tables\":2,\"added\":1,\"removed\":0,\"changed\":1,\"moved\":0,\"equal\":1}\n"},
      {{"--format=jsonl", "--table=3"},
       "{\"op\":\"change\",\"table\":3,\"key\":0,\"field\":\"byte 0\",\"old\":\"78\",\"new\":\"79\"}\n"
       "{\"op\":\"summary\",\"tables\":1,\"added\":0,\"removed\":0,\"changed\":1,\"moved\":0,\"equal\":0}\n"},
  };
  for (const s_option_case& c : cases) {
    // A copy, because the two paths are appended and the case itself is const.
    std::vector<std::string> words = c.options;
    words.insert(words.end(), {dir.path("a.dba"), dir.path("b.dba")});
    const s_diff_run run = run_tabdiff(words);
    // The first option serves as the label in a failure message; each case has at least one.
    EXPECT_EQ(run.out, c.out) << words[0];
    EXPECT_EQ(run.status, 1) << words[0];
  }
}

// The JSON text of one value, by type and bytes.
TEST(TabdiffValues, ValuesAreShownAsTabdumpsJsonShowsThem) {
  struct s_value_case {
    s_field field;
    // The raw bytes as a record holds them, low byte first. A STRING has one byte more than its
    // stated size, for the terminating zero.
    std::vector<unsigned char> bytes;
    const char* json;
  };
  const s_value_case cases[] = {
      {{type_byte, 1}, {0xFF}, "255"},
      {{type_tiny, 1}, {0xFF}, "-1"},
      {{type_word, 2}, {0xFF, 0xFF}, "65535"},
      {{type_short, 2}, {0x00, 0x80}, "-32768"},
      {{type_dword, 4}, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
      {{type_int, 4}, {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
      {{type_float, 4}, {0x00, 0x00, 0xC0, 0x3F}, "1.5"},
      {{type_float, 4}, {0x00, 0x00, 0x00, 0x80}, "-0.0"},
      {{type_float, 4}, {0x00, 0x00, 0x80, 0xFF}, "\"-inf\""},
      {{type_float, 4}, {0x01, 0x00, 0x80, 0x7F}, "\"nan:0x7F800001\""},
      {{type_string, 5}, {'a', '"', '\\', '\n', 0, 0}, "\"a\\\"\\\\\\u000a\""},
      {{type_string, 4}, {0xC3, 0xA9, 0xFF, 0, 0}, "\"\xC3\xA9\\udcff\""},
      {{type_string, 3}, {'a', 0, 'b', 0}, "\"a\\u0000b\""},
  };
  for (const s_value_case& c : cases) {
    std::string text;
    // The function appends, which is why text starts empty for each case.
    append_value_json(c.field, c.bytes.data(), &text);
    EXPECT_EQ(text, c.json);
  }
}

// Names are accepted as a whole or not at all: one bad name sends the full set back to names built
// from position and type, such as f2_string, so a partly shifted list cannot label the wrong
// fields.
TEST(TabdiffFieldNames, TheCommentLineNamesEveryFieldOrNone) {
  // Zeroed first, so the members that are not set here hold no leftover values.
  s_schema schema{};
  schema.nb_field = 3;
  schema.field[0] = {type_byte, 1};
  schema.field[1] = {type_string, 20};
  schema.field[2] = {type_float, 4};
  const std::vector<std::string> by_position = {"f1_byte", "f2_string", "f3_float"};
  const std::vector<std::string> named = {"level", "name", "speed_2"};
  struct s_name_case {
    const char* comment;
    // A reference to one of the two vectors above, which outlive the cases.
    const std::vector<std::string>& names;
  };
  // One trailing semicolon and blanks around names are accepted. Refused are too few or too many
  // names (";;" leaves an empty one), a name with a space or a leading digit, a repeated name, the
  // names "key" and "table", and a line that does not start with two slashes.
  const s_name_case cases[] = {
      {"// level; name; speed_2\n", named},
      {"//level;name;speed_2;\n", named},
      {"// level ; name ;\tspeed_2 ;  \r\n", named},
      {"// level; name; speed_2;;\n", by_position},
      {"// level; name\n", by_position},
      {"// level; name; speed_2; more\n", by_position},
      {"// level; first name; speed\n", by_position},
      {"// level; name; level\n", by_position},
      {"// level; 2name; speed\n", by_position},
      {"// level; key; speed\n", by_position},
      {"// table; name; speed\n", by_position},
      {"/ level; name; speed_2\n", by_position},
      {"level; name; speed_2\n", by_position},
      {nullptr, by_position},
  };
  for (const s_name_case& c : cases) {
    // A null comment is a case of its own, and the label replaces it by "none" because streaming a
    // null character pointer is undefined.
    EXPECT_EQ(field_names(schema, c.comment), c.names) << (c.comment ? c.comment : "none");
  }
}

}  // namespace

namespace {

// What is noted on standard error without being a difference or trouble.
TEST(TabdiffNotes, OtherLengthsUnusedTextTablesAndMissingTables) {
  TempDir dir;
  // Key 0 has the 12 bytes the text table describes and key 1 has 3, so the layout fits only part
  // of table 4 and key 1 falls back to bytes.
  write_text(dir.path("a.dba"), archive_bytes({{4, 0, id_record(1, "a")}, {4, 1, "xyz"}}));
  write_text(dir.path("b.dba"), archive_bytes({{4, 0, id_record(1, "a")}, {4, 1, "xyw"}}));
  write_text(dir.path("t.txt"), id_name.text_table());
  // The same fields under table 9, which neither archive holds, so this text table goes unused.
  s_test_layout other = id_name;
  other.table = 9;
  write_text(dir.path("nine.txt"), other.text_table());
  struct s_note_case {
    std::vector<std::string> words;
    std::string out;
    std::string err;
    int status;
  };
  // The notes do not alter the verdict: the first two cases end with 1 because key 1 differs, the
  // third with 0 because nothing is left to compare. The second also shows that --quiet silences
  // the differences but not the notes.
  const std::vector<s_note_case> cases = {
      {{dir.path("t.txt")},
       "table 4 key 1: byte 2 \"7A\" -> \"77\"\n"
       "1 table compared: 0 added, 0 removed, 1 changed, 0 moved, 1 equal\n",
       "tabdiff: " + dir.path("t.txt") + ": table 4 has records of other lengths than its 12 bytes in " +
           dir.path("a.dba") + "; those are compared as bytes\n"
           "tabdiff: " + dir.path("t.txt") + ": table 4 has records of other lengths than its 12 bytes in " +
           dir.path("b.dba") + "; those are compared as bytes\n",
       1},
      {{"--table=4", "--quiet", dir.path("nine.txt")}, "",
       "tabdiff: " + dir.path("nine.txt") + ": describes table 9, which neither file holds\n", 1},
      {{"--table=7"}, "0 tables compared: 0 added, 0 removed, 0 changed, 0 moved, 0 equal\n",
       "tabdiff: table 7 is in neither file\n", 0},
  };
  for (const s_note_case& c : cases) {
    // The archives come first, since the first two file names are the sides to compare and later
    // ones are text tables.
    std::vector<std::string> words = {dir.path("a.dba"), dir.path("b.dba")};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const s_diff_run run = run_tabdiff(words);
    EXPECT_EQ(run.out, c.out) << c.words[0];
    EXPECT_EQ(run.err, c.err) << c.words[0];
    EXPECT_EQ(run.status, c.status) << c.words[0];
  }
}

}  // namespace
