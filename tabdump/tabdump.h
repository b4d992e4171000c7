// tabdump: shows what a table file or an archive holds.
#ifndef TABTOOLS_TABDUMP_TABDUMP_H_
#define TABTOOLS_TABDUMP_TABDUMP_H_

#include <cstdio>

#include "tabdump/command_line.h"

// Reads the text tables and the file of options, writes the dump to out and
// every message to console (another stream). Returns the exit
// status: 0 only when everything was read whole and shown exactly, and
// every write succeeded.
int run_dump(const s_dump_options& options, std::FILE* out, std::FILE* console);

// Runs the program on its command line (program name first), on standard
// output, and returns the exit status.
int tabdump_main(int argcount, char** argtable);

#endif  // TABTOOLS_TABDUMP_TABDUMP_H_
