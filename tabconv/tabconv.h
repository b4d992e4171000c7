// The text table converter: one text table in, one table file out.
#ifndef TABTOOLS_TABCONV_TABCONV_H_
#define TABTOOLS_TABCONV_TABCONV_H_

#include <cstddef>
#include <cstdio>
#include <optional>

// The value encodings, which the converter's callers use too.
#include "texttable/value_encoding.h"

// What the options after the two file names ask for.
struct s_tabconv_options {
  bool debug = false;   // "-debug": echo what was read
  bool warn = false;    // "-warn": every warning shown, not only the first 20
  bool nowarn = false;  // "-nowarn": no warning shown
  bool strict = false;  // "-strict": any warning fails the run
  // Without debug, the data lines are read and converted on several threads
  // in pieces of about this many bytes; 0 keeps them on one thread, line by
  // line.
  std::size_t chunk_bytes = 1 << 17;
  // Worker threads for those pieces; unset, the process's rule, and line by
  // line where it gives none (one CPU, or no CPU free). 0 converts the
  // pieces on the calling thread alone, starting no thread.
  std::optional<std::size_t> workers;
  // Warnings, hints, notes and the system's reasons for failed calls: all
  // that the transcript on the console does not carry.
  std::FILE* diagnostics = stderr;
};

// The whole command: argtable[1] is the text table, argtable[2] the table
// file; the arguments after them are options (read_options in
// command_options.h); a misspelt check option prints the usage text with
// status 1 and opens nothing. "--help" or "-h" in a file name's place
// prints the usage text and the option list, "--version" the version line,
// both with status 0; any other word beginning with "-" there, or fewer
// than two arguments, prints the usage text with status 1 and opens
// nothing. The transcript goes to console, warnings, hints and reasons to
// diagnostics. Returns the exit status: 0 after a complete run, 1 otherwise
// (also when anything printed on console was lost).
int tabconv_main(int argcount, char** argtable, std::FILE* console = stdout,
                 std::FILE* diagnostics = stderr);

// Converts the text table at input_path into the table file at output_path,
// printing progress, messages and the summary to console. Creates nothing
// unless the input opened; writes nothing when the output is the input or
// console (a regular file or pipe), a link to no file, a file the user may
// not write, or an existing non-empty file that is not a table file. On any
// failure the previous output file, if any, stays as it was and no partial
// file is left. Returns 0 after a complete run, 1 otherwise. Every call
// works on a state of its own, so calls can repeat in one process.
int run_conversion(const char* input_path, const char* output_path, bool debug,
                   std::FILE* console = stdout);

// Like the above, with the options of the command. Unless nowarn, the
// first 20 warnings (with warn every one) go to options.diagnostics before
// the summary; with strict any warning fails the run, a line on console
// says so, and the previous output file stays.
int run_conversion(const char* input_path, const char* output_path,
                   const s_tabconv_options& options, std::FILE* console = stdout);

// Like run_conversion, on an input stream that is already open; input_name
// is only used in messages. The stream is read from its current position and
// is not closed.
int convert_stream(std::FILE* input, const char* input_name, const char* output_path,
                   bool debug, std::FILE* console = stdout);
int convert_stream(std::FILE* input, const char* input_name, const char* output_path,
                   const s_tabconv_options& options, std::FILE* console = stdout);

// Like the above, into output, an open stream that it takes over and closes
// in every case (a memory stream, say), written directly as a device would
// be: there is no output to check and no temporary file. On a failure what
// was written stays in it. output_name is only used in messages.
int convert_stream(std::FILE* input, const char* input_name, std::FILE* output,
                   const char* output_name, const s_tabconv_options& options,
                   std::FILE* console = stdout);

#endif  // TABTOOLS_TABCONV_TABCONV_H_
