// The text tables given to tabdump: only their header sections are read.
#ifndef TABTOOLS_TABDUMP_TEXT_TABLES_H_
#define TABTOOLS_TABDUMP_TEXT_TABLES_H_

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "texttable/schema.h"

struct s_text_table {
  const char* path;
  s_schema schema;
  bool used;  // some entry of its table was dumped
  std::vector<std::string> names;  // one per field
  bool named;  // the names come from the line after <ENDSTRING>
};

// Reads the field line, table-ID line and string section of each path, in
// order, into *tables, and the fields' names from the line after them. Returns false after printing why to console when a
// text table cannot be opened or read, or two describe one table.
bool read_text_tables(const std::vector<const char*>& paths,
                      std::vector<std::unique_ptr<s_text_table>>* tables, std::FILE* console);

// The text table of tableID, or nullptr.
s_text_table* find_text_table(const std::vector<std::unique_ptr<s_text_table>>& tables,
                              int tableID);

#endif  // TABTOOLS_TABDUMP_TEXT_TABLES_H_
