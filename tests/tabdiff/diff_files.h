// Test helpers for tabdiff: archives, table files and text tables built in
// memory, random ones with a model of their records, and runs of the
// program in process.
#ifndef TABTOOLS_TESTS_TABDIFF_DIFF_FILES_H_
#define TABTOOLS_TESTS_TABDIFF_DIFF_FILES_H_

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "texttable/schema.h"

struct s_test_record {
  int table;
  int key;
  std::string data;
};

// A table's layout: fields and their names (as a "//" line gives them).
struct s_test_layout {
  int table;
  std::vector<s_field> fields;
  std::vector<std::string> names;
  std::size_t length() const;
  // The text table: field line, TABLEID, <ENDSTRING>, the names' line.
  std::string text_table() const;
  // The offset of field i in a record.
  std::size_t offset(std::size_t i) const;
};

// The bytes of an archive holding records in the order given.
std::string archive_bytes(const std::vector<s_test_record>& records);
// The bytes of a table file of table whose records are given in order.
std::string table_file_bytes(int table, std::size_t length, const std::vector<std::string>& records);

// A random layout of 1 to 6 fields of any type, named or not.
s_test_layout random_layout(std::mt19937* random, int table);
// length random bytes; a STRING's bytes end with zero.
std::string random_record(std::mt19937* random, const s_test_layout& layout);

// What a run left: its status, the data and the messages apart.
struct s_diff_run {
  int status;
  std::string out;
  std::string err;
};

// Runs tabdiff in process on its words (the program name left out).
s_diff_run run_tabdiff(const std::vector<std::string>& words);

// What one line of JSON Lines output names: op, table, key and field
// (empty where it has none), "entry" and "new_key" (-1 where absent).
struct s_named {
  std::string op;
  int table;
  int key;
  std::string field;
  bool operator<(const s_named& other) const;
  bool operator==(const s_named& other) const;
};
// Every change, add and remove object of the output, in order.
std::vector<s_named> named_records(const std::string& jsonl);

#endif  // TABTOOLS_TESTS_TABDIFF_DIFF_FILES_H_
