// tabdiff: what changed between two table files or archives.
#ifndef TABTOOLS_TABDIFF_TABDIFF_H_
#define TABTOOLS_TABDIFF_TABDIFF_H_

#include <cstdio>

#include "tabdiff/command_line.h"

// Exit statuses, as diff and cmp have them.
constexpr int status_same = 0;
constexpr int status_different = 1;
constexpr int status_trouble = 2;

// Reads the text tables and both files of options, writes the differences
// and the summary to out and every message to console. Returns
// status_same or status_different once the comparison was made and written
// whole (status_same in git mode), else status_trouble: a text table or a
// file that cannot be read whole, or a failed write. Nothing is written to
// out before both files were read.
int run_diff(const s_diff_options& options, std::FILE* out, std::FILE* console);

// Runs the program on its command line (program name first), on standard
// output and standard error, and returns the exit status.
int tabdiff_main(int argcount, char** argtable);

#endif  // TABTOOLS_TABDIFF_TABDIFF_H_
