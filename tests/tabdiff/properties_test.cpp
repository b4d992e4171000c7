// tabdiff over random archives and table files: a file against itself, a
// copy with k records added, removed and changed, the sides swapped, and
// the JSON Lines output against the text output.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"
#include "tests/tabdiff/diff_files.h"

namespace {

// Random tables, their archive before and after k random edits, and the
// records those edits name.
struct s_case {
  // In ascending table number, parallel to the table states used while the case is built.
  std::vector<s_test_layout> layouts;
  std::vector<s_test_record> old_records;
  std::vector<s_test_record> new_records;
  // Sorted, so it can be compared with sorted output. May hold fewer than k edits.
  std::vector<s_named> expected;
};

// Records of one table that differ from each other, so that no record of
// NEW can be taken for another record of OLD.
std::vector<std::string> distinct_records(std::mt19937* random, const s_test_layout& layout, int n,
                                          std::set<std::string>* seen) {
  std::vector<std::string> records;
  // The number of attempts is bounded because a small layout can run out of values: a single
  // one-byte field has 256. The caller may then get fewer than n records.
  for (int attempt = 0; static_cast<int>(records.size()) < n && attempt < 10 * n; ++attempt) {
    std::string record = random_record(random, layout);
    // The set is shared with later calls for the same table, so records made at different times
    // differ too.
    if (seen->insert(record).second) records.push_back(record);
  }
  return records;
}

// A byte of one field changed, the record then unlike any other.
bool change_field(std::mt19937* random, const s_test_layout& layout, std::set<std::string>* seen,
                  std::string* record, std::size_t* field) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    *field = (*random)() % layout.fields.size();
    // Picks any byte inside the chosen field, so the difference belongs to that field and no
    // other.
    const std::size_t at = layout.offset(*field) + (*random)() % field_width(layout.fields[*field]);
    std::string changed = *record;
    // XOR with 1..255 always alters the byte: 41 with 01 gives 40, while a 0 would have left it as
    // it was.
    changed[at] = static_cast<char>(changed[at] ^ (1 + (*random)() % 255));
    // The record is written only once the new value proves unused. After a failure it is
    // unchanged, though field may already hold the last try.
    if (seen->insert(changed).second) {
      *record = changed;
      return true;
    }
  }
  return false;
}

struct s_table_state {
  // Keeps every record the table ever had, also removed ones and those from before a change. An
  // added record therefore never equals a removed one, which could pass for a move.
  std::set<std::string> seen;
  std::map<int, std::string> records;  // NEW's, by key
};

// One edit of a record not edited before: change, remove or add.
void edit(std::mt19937* random, s_case* c, std::vector<s_table_state>* tables,
          std::set<std::pair<int, int>>* touched) {
  // The same index serves the layouts and the states, which are filled side by side.
  const std::size_t t = (*random)() % c->layouts.size();
  const s_test_layout& layout = c->layouts[t];
  s_table_state& state = (*tables)[t];
  // 0 changes, 1 removes, 2 adds. An empty table can only be added to.
  const int op = state.records.empty() ? 2 : static_cast<int>((*random)() % 3);
  int key = 0;
  if (op < 2) {
    auto it = state.records.begin();
    std::advance(it, static_cast<long>((*random)() % state.records.size()));
    key = it->first;
  } else {
    // Any 16-bit key that NEW does not hold at the moment, so added records mostly lie far from
    // the others.
    do key = static_cast<int>((*random)() % 65536); while (state.records.count(key) > 0);
  }
  // A key is edited once at most. Removing and then adding the same key would show as a change,
  // and changing it twice could name two fields, so neither would match the edits noted down.
  if (!touched->insert({layout.table, key}).second) return;
  std::size_t field = 0;
  // The key exists for op 0, so the [] finds the record and does not create one. If no unused
  // value is found, nothing is expected either.
  if (op == 0 && change_field(random, layout, &state.seen, &state.records[key], &field)) {
    c->expected.push_back({"change", layout.table, key, layout.names[field]});
  } else if (op == 1) {
    state.records.erase(key);
    c->expected.push_back({"remove", layout.table, key, ""});
  } else if (op == 2) {
    const std::vector<std::string> added = distinct_records(random, layout, 1, &state.seen);
    // The table has no unused record left to give. The edit is dropped without being noted, and
    // the caller tries another.
    if (added.empty()) return;
    state.records[key] = added[0];
    c->expected.push_back({"add", layout.table, key, ""});
  }
}

// The same seed and k give the same case, so a failing seed can be run again. OLD is built first,
// the edits are made on a copy held by key, and NEW is read back from that copy.
s_case random_case(unsigned seed, int k) {
  std::mt19937 random(seed);
  s_case c;
  std::vector<s_table_state> tables;
  std::set<int> ids;
  const int nb_tables = 1 + static_cast<int>(random() % 4);
  while (static_cast<int>(ids.size()) < nb_tables) ids.insert(static_cast<int>(random() % 255));
  for (int id : ids) {
    c.layouts.push_back(random_layout(&random, id));
    tables.emplace_back();
    // Between 0 and 39 records, so a table may be empty in OLD and appear only through an added
    // one.
    const int n = static_cast<int>(random() % 40);
    const std::vector<std::string> records = distinct_records(&random, c.layouts.back(), n, &tables.back().seen);
    // OLD's keys run from 0 without gaps, in the order the records were made.
    for (std::size_t key = 0; key < records.size(); ++key) {
      c.old_records.push_back({id, static_cast<int>(key), records[key]});
      tables.back().records[static_cast<int>(key)] = records[key];
    }
  }
  std::set<std::pair<int, int>> touched;
  // Edits can come to nothing, so there are up to 20 tries for each one wanted. With k = 0 the
  // loop does not run and NEW holds the same records as OLD.
  for (int attempt = 0; static_cast<int>(c.expected.size()) < k && attempt < 20 * k; ++attempt) {
    edit(&random, &c, &tables, &touched);
  }
  for (std::size_t t = 0; t < tables.size(); ++t) {
    for (const auto& [key, data] : tables[t].records) c.new_records.push_back({c.layouts[t].table, key, data});
  }
  // The store sorts what it loads: NEW's entries go in any order.
  std::shuffle(c.new_records.begin(), c.new_records.end(), random);
  std::sort(c.expected.begin(), c.expected.end());
  return c;
}

// The case's two archives in dir, and the text tables of the tables they
// hold; returns the text tables.
std::vector<std::string> write_case(const TempDir& dir, const s_case& c) {
  write_text(dir.path("old.dba"), archive_bytes(c.old_records));
  write_text(dir.path("new.dba"), archive_bytes(c.new_records));
  // A text table for a table that neither archive holds would cause a note on standard error, and
  // several tests expect that stream to be empty.
  std::set<int> held;
  for (const s_test_record& r : c.old_records) held.insert(r.table);
  for (const s_test_record& r : c.new_records) held.insert(r.table);
  std::vector<std::string> texts;
  for (const s_test_layout& layout : c.layouts) {
    if (held.count(layout.table) == 0) continue;
    texts.push_back(dir.path("t" + std::to_string(layout.table) + ".txt"));
    write_text(texts.back(), layout.text_table());
  }
  return texts;
}

// Puts options and files in front of the text tables without changing either list.
std::vector<std::string> words(std::vector<std::string> first, const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// The closing line of a comparison without differences; one table takes the singular.
std::string summary(std::size_t tables, std::size_t equal) {
  return std::to_string(tables) + (tables == 1 ? " table" : " tables") +
         " compared: 0 added, 0 removed, 0 changed, 0 moved, " + std::to_string(equal) + " equal\n";
}

// True when the shell finds python3; its own output is discarded.
bool have_python() { return std::system("command -v python3 > /dev/null 2>&1") == 0; }

TEST(TabdiffProperties, AFileAgainstItselfIsEmptyAndStatusZero) {
  for (unsigned seed = 0; seed < 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    // No edits, so old.dba and new.dba hold equal records and differ only in the order of their
    // entries.
    const s_case c = random_case(seed, 0);
    const std::vector<std::string> texts = write_case(dir, c);
    // The same file, and the same records in another order (so read apart).
    for (const char* other : {"old.dba", "new.dba"}) {
      const s_diff_run run = run_tabdiff(words({dir.path("old.dba"), dir.path(other)}, texts));
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      // Tables without records leave no trace in an archive.
      std::set<int> with_records;
      // An archive stores no list of tables, so the number to expect comes from the records and
      // not from the layouts.
      for (const s_test_record& r : c.old_records) with_records.insert(r.table);
      EXPECT_EQ(run.out, summary(with_records.size(), c.old_records.size()));
    }
  }
}

TEST(TabdiffProperties, ATableFileAgainstItselfIsEmptyAndStatusZero) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TempDir dir;
    const s_test_layout layout = random_layout(&random, static_cast<int>(random() % 255));
    std::vector<std::string> records;
    // Records may repeat here, since a file compared with itself pairs each key with the same key.
    // Their number may also be 0.
    for (unsigned n = random() % 30; n > 0; --n) records.push_back(random_record(&random, layout));
    write_text(dir.path("a.dbt"), table_file_bytes(layout.table, layout.length(), records));
    write_text(dir.path("t.txt"), layout.text_table());
    const s_diff_run run = run_tabdiff({dir.path("a.dbt"), dir.path("a.dbt"), dir.path("t.txt")});
    EXPECT_EQ(run.status, 0);
    // A table file names its table in the header, so one table is counted even when it holds no
    // records.
    EXPECT_EQ(run.out, summary(1, records.size()));
  }
}

TEST(TabdiffProperties, KEditsAreNamedExactlyByTableKeyAndField) {
  for (int k : {1, 3, 10}) {
    for (unsigned seed = 0; seed < 25; ++seed) {
      SCOPED_TRACE("k " + std::to_string(k) + " seed " + std::to_string(seed));
      TempDir dir;
      const s_case c = random_case(seed * 7 + static_cast<unsigned>(k), k);
      const std::vector<std::string> texts = write_case(dir, c);
      const s_diff_run run =
          run_tabdiff(words({"--format=jsonl", dir.path("old.dba"), dir.path("new.dba")}, texts));
      std::vector<s_named> named = named_records(run.out);
      // The output follows the program's own order, so it is sorted the way the expected list is.
      std::sort(named.begin(), named.end());
      // A case in which no edit succeeded has equal sides and must end with 0.
      EXPECT_EQ(run.status, c.expected.empty() ? 0 : 1);
      EXPECT_EQ(named, c.expected);
      // With a fitting text table for each table held, there is nothing to note.
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(TabdiffProperties, SwappedSidesSwapAddedAndRemoved) {
  for (unsigned seed = 0; seed < 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    const s_case c = random_case(seed + 1000, 6);
    const std::vector<std::string> texts = write_case(dir, c);
    const s_diff_run run =
        run_tabdiff(words({"--format=jsonl", dir.path("new.dba"), dir.path("old.dba")}, texts));
    std::vector<s_named> swapped;
    // Taken by value, so turning the op around leaves the case untouched.
    for (s_named named : c.expected) {
      // Changes keep their op, because the same key and field differ in either direction.
      if (named.op != "change") named.op = named.op == "add" ? "remove" : "add";
      swapped.push_back(named);
    }
    // The op is the first thing compared, so swapping it breaks the order the list had.
    std::sort(swapped.begin(), swapped.end());
    std::vector<s_named> named = named_records(run.out);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, swapped);
  }
}

TEST(TabdiffProperties, TableFileFieldChangesAreNamedExactly) {
  for (unsigned seed = 0; seed < 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TempDir dir;
    const s_test_layout layout = random_layout(&random, 7);
    std::set<std::string> seen;
    // Distinct records keep a changed one from looking like its neighbour moved to another key.
    std::vector<std::string> records = distinct_records(&random, layout, 20, &seen);
    std::vector<std::string> changed = records;
    std::vector<s_named> expected;
    // Steps of 1 to 6 leave some records unchanged between the changed ones and visit no key
    // twice.
    for (std::size_t key = 0; key < changed.size(); key += 1 + random() % 6) {
      std::size_t field = 0;
      if (change_field(&random, layout, &seen, &changed[key], &field)) {
        // Pushed in ascending key order with the same op and table, so this list is already
        // sorted.
        expected.push_back({"change", 7, static_cast<int>(key), layout.names[field]});
      }
    }
    write_text(dir.path("a.dbt"), table_file_bytes(7, layout.length(), records));
    write_text(dir.path("b.dbt"), table_file_bytes(7, layout.length(), changed));
    write_text(dir.path("t.txt"), layout.text_table());
    const s_diff_run run =
        run_tabdiff({"--format=jsonl", dir.path("a.dbt"), dir.path("b.dbt"), dir.path("t.txt")});
    std::vector<s_named> named = named_records(run.out);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, expected);
  }
}

// Python's json module reads every line; the text lines name the same
// records, fields and values; swapped sides swap every old/new pair.
TEST(TabdiffProperties, JsonLinesAgreeWithTheTextOutput) {
  // The check is done by a Python script, so without python3 the test is skipped and not failed.
  if (!have_python()) GTEST_SKIP() << "python3 is not installed: cannot read the output back";
  for (unsigned seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    const s_case c = random_case(seed + 2000, 8);
    std::vector<std::string> texts = write_case(dir, c);
    // One table without its text table, so that some records show as bytes.
    if (texts.size() > 1) texts.pop_back();
    // The same two archives in both orders; the script needs both directions to check that old and
    // new values change places.
    const std::vector<std::string> forward = {dir.path("old.dba"), dir.path("new.dba")};
    const std::vector<std::string> backward = {dir.path("new.dba"), dir.path("old.dba")};
    write_text(dir.path("forward.txt"), run_tabdiff(words(forward, texts)).out);
    write_text(dir.path("forward.jsonl"), run_tabdiff(words(words({"--format=jsonl"}, forward), texts)).out);
    write_text(dir.path("backward.jsonl"), run_tabdiff(words(words({"--format=jsonl"}, backward), texts)).out);
    // The path is joined to the literals at compile time, so the macro has to be a string literal.
    const std::string command = "python3 " TABTOOLS_SOURCE_DIR "/tests/tabdiff/check_output.py " +
                                dir.path("forward.txt") + " " + dir.path("forward.jsonl") + " " +
                                dir.path("backward.jsonl");
    // The script's verdict is its exit status; the command is shown so that it can be repeated by
    // hand.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

}  // namespace
