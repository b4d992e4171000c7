// The walk over a loaded file's tables that feeds a format.
#ifndef TABTOOLS_TABDUMP_DUMP_H_
#define TABTOOLS_TABDUMP_DUMP_H_

#include <memory>
#include <vector>

#include "tabdump/command_line.h"
#include "tabdump/dump_output.h"
#include "tabdump/input_file.h"
#include "tabdump/text_tables.h"

struct s_table_range {
  byte tableID;
  dword first;  // index of the table's first entry
  dword end;    // one past its last
};

// The tables of input in ascending order (a table file's even without
// records), or only options.table's; each only its record of options.key
// when that is given, then empty where there is none.
std::vector<s_table_range> selected_ranges(const s_dump_options& options, const s_input& input);

// At most this many threads format a large table's parts, as far as the
// machine runs them at once.
constexpr unsigned max_takers = 8;

// Each part taker's text and record bytes, kept from table to table (and
// from file to file) so that they grow once per run.
struct s_part_buffers {
  DumpOutput text[max_takers];
  std::vector<byte> data[max_takers];
};

// Shows the ranges of input in options.format, in ascending key order,
// decoding the records of the tables that a text table describes (none in
// hex format). Entries of another length than their text table's records
// are named in a message, and shown as bytes where the format allows.
// Marks the text tables it used.
void dump_tables(const s_dump_options& options, const s_input& input,
                 const std::vector<std::unique_ptr<s_text_table>>& tables,
                 const std::vector<s_table_range>& ranges, DumpOutput* out,
                 s_part_buffers* parts);

#endif  // TABTOOLS_TABDUMP_DUMP_H_
