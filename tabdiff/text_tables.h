// The text tables given to tabdiff: their header sections and field names.
#ifndef TABTOOLS_TABDIFF_TEXT_TABLES_H_
#define TABTOOLS_TABDIFF_TEXT_TABLES_H_

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "texttable/schema.h"

// A table's record layout and the names of its fields.
struct s_layout {
  const char* path;  // the text table it was read from
  s_schema schema;
  std::vector<std::string> names;
};

using layout_list = std::vector<std::unique_ptr<s_layout>>;

// Reads the field line, table-ID line, string section and the comment line
// after it of each path, in order, into *layouts. Returns false after
// printing why to console when a text table cannot be opened or read, or
// two describe one table.
bool read_layouts(const std::vector<const char*>& paths, layout_list* layouts, std::FILE* console);

// The layout of tableID, or nullptr.
const s_layout* find_layout(const layout_list& layouts, int tableID);

#endif  // TABTOOLS_TABDIFF_TEXT_TABLES_H_
