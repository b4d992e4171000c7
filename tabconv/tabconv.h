// The text table converter: one text table in, one table file out.
#ifndef TABTOOLS_TABCONV_TABCONV_H_
#define TABTOOLS_TABCONV_TABCONV_H_

#include <cstdio>

// The value encodings, which the converter's callers use too.
#include "texttable/value_encoding.h"

// What the options after the two file names ask for.
struct s_tabconv_options {
  bool debug = false;   // "-debug": echo what was read
  bool warn = false;    // "-warn": name every value that is not stored as written
  bool strict = false;  // "-strict": the same, and any warning fails the run
};

// The whole command: argtable[1] is the text table, argtable[2] the table
// file; from argtable[3] on, each of "-debug", "-warn" and "-strict" is an
// option, up to the first argument that is none of them, which ends them.
// With fewer than two arguments it prints the usage text. Everything it
// prints goes to console. Returns the exit status: 0 after a complete run,
// 1 otherwise (also when console could not be flushed).
int tabconv_main(int argcount, char** argtable, std::FILE* console = stdout);

// Converts the text table at input_path into the table file at output_path,
// printing progress, messages and the summary to console. Creates nothing
// unless the input opened; on any failure the previous output file, if any,
// stays as it was and no partial file is left. Returns 0 after a complete
// run, 1 otherwise. Every call works on a state of its own, so calls can repeat
// in one process.
int run_conversion(const char* input_path, const char* output_path, bool debug,
                   std::FILE* console = stdout);

// Like the above, with the options of the command. With warn or strict every
// value not stored as written is named before the summary; with strict any
// such warning fails the run, and the previous output file stays.
int run_conversion(const char* input_path, const char* output_path,
                   const s_tabconv_options& options, std::FILE* console = stdout);

// Like run_conversion, on an input stream that is already open; input_name
// is only used in messages. The stream is read from its current position and
// is not closed.
int convert_stream(std::FILE* input, const char* input_name, const char* output_path,
                   bool debug, std::FILE* console = stdout);

#endif  // TABTOOLS_TABCONV_TABCONV_H_
