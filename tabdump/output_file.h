// Where the dump may write: never over an input, the console or a binary file.
#ifndef TABTOOLS_TABDUMP_OUTPUT_FILE_H_
#define TABTOOLS_TABDUMP_OUTPUT_FILE_H_

#include <cstdio>

#include "tabdump/command_line.h"

// Whether target (--output, or a file of --output-dir) may take the dump:
// it is not FILE or a text table (same device and inode, however spelt),
// not the standard output or the console when that is a regular file or
// a pipe, and not an existing table file or archive. Prints why not to
// console.
bool output_allowed(const s_dump_options& options, const char* target, std::FILE* console);

#endif  // TABTOOLS_TABDUMP_OUTPUT_FILE_H_
