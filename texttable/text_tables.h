// The text tables given to a program that reads table files back (tabdump,
// tabdiff): only their header sections and the names line after them are
// read, for the layout of their table's records.
#ifndef TABTOOLS_TEXTTABLE_TEXT_TABLES_H_
#define TABTOOLS_TEXTTABLE_TEXT_TABLES_H_

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "texttable/schema.h"

struct s_text_table {
  const char* path;
  s_schema schema;
  bool used;  // the program's own mark: some record of its table was shown
  std::vector<std::string> names;  // one per field
  bool named;  // the names come from the line after <ENDSTRING>
};

using text_table_list = std::vector<std::unique_ptr<s_text_table>>;

// Where the messages go: console, each after lead ("" or "PROGRAM: "); the
// system's reason for a failed open is said as "PROGRAM: FILE: REASON".
struct s_text_table_console {
  std::FILE* console;
  const char* lead;
  const char* program;
};

// Reads the field line, table-ID line and string section of each path, in
// order, into *tables, and the fields' names from the line after them.
// Returns false after printing why when a text table cannot be opened
// (also an input the programs refuse: see common/input_check.h) or read,
// memory runs out, or two describe one table.
bool read_text_tables(const std::vector<const char*>& paths, text_table_list* tables,
                      const s_text_table_console& console);

// The text table of tableID, or nullptr.
s_text_table* find_text_table(const text_table_list& tables, int tableID);

#endif  // TABTOOLS_TEXTTABLE_TEXT_TABLES_H_
