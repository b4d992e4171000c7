// The walk over a loaded file's tables that feeds a format.
#ifndef TABTOOLS_TABDUMP_DUMP_H_
#define TABTOOLS_TABDUMP_DUMP_H_

#include <memory>
#include <vector>

#include "tabdump/command_line.h"
#include "tabdump/dump_output.h"
#include "tabdump/input_file.h"
#include "tabdump/text_tables.h"

// Shows every table of input (or only options.table) in options.format, in
// ascending table and key order, decoding the records of the tables that a
// text table describes (none in hex format). Entries of another length than
// their text table's records are shown as bytes, with a message. Marks the
// text tables it used.
void dump_tables(const s_dump_options& options, const s_input& input,
                 const std::vector<std::unique_ptr<s_text_table>>& tables, DumpOutput* out);

#endif  // TABTOOLS_TABDUMP_DUMP_H_
