// The walk over a loaded file's tables that feeds a format.
#ifndef TABTOOLS_TABDUMP_DUMP_H_
#define TABTOOLS_TABDUMP_DUMP_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "common/pipeline.h"
#include "tabdump/command_line.h"
#include "tabdump/dump_output.h"
#include "tabdump/input_file.h"
#include "texttable/text_tables.h"

struct s_table_range {
  byte tableID;
  dword first;  // index of the table's first entry
  dword end;    // one past its last
};

// The tables of input in ascending order (a table file's even without
// records), or only options.table's; each only its record of options.key
// when that is given, then empty where there is none.
std::vector<s_table_range> selected_ranges(const s_dump_options& options, const s_input& input);

// One output's share of a run: the ranges shown to it, framed as one
// document of the format.
struct s_dump_target {
  DumpOutput* out;
  std::vector<s_table_range> ranges;
  // Finished as soon as its tables are shown (a file of --output-dir), and
  // the run stops when that fails; otherwise its caller finishes it.
  bool finish;
};

// Shows each target's ranges of input in options.format, in ascending key
// order, decoding the records of the tables that a text table describes
// (none in hex format), on one pipeline of at most workers worker threads.
// Entries of another length than their text table's records are named in
// a message, and shown as bytes where the format allows. Marks the text
// tables it used. A failed write stops the run (stopped); so does a target
// whose finish fails. out_of_memory: memory ran out on some thread, and
// nothing more was shown.
e_pipeline_result dump_tables(const s_dump_options& options, const s_input& input,
                              const std::vector<std::unique_ptr<s_text_table>>& tables,
                              const std::vector<s_dump_target>& targets, std::size_t workers);

#endif  // TABTOOLS_TABDUMP_DUMP_H_
