// The text table converter: one text table in, one table file out.
#ifndef TABTOOLS_TABCONV_TABCONV_H_
#define TABTOOLS_TABCONV_TABCONV_H_

#include <cstdint>
#include <cstdio>

// The whole command: argtable[1] is the text table, argtable[2] the table
// file; from argtable[3] on, options ("-debug" asks for the debug echo) up
// to the first argument that is none. "--help" or "-h" in a file name's
// place prints the usage text, "--version" the version line, both with
// status 0; any other word beginning with "-" there, or fewer than two
// arguments, prints the usage text with status 1 and opens nothing.
// Everything it prints goes to console. Returns the exit status: 0 after a
// complete run, 1 otherwise (also when anything printed was lost).
int tabconv_main(int argcount, char** argtable, std::FILE* console = stdout);

// Converts the text table at input_path into the table file at output_path,
// printing progress, messages and the summary to console. Creates nothing
// unless the input opened; writes nothing when the output is the input or
// console (a regular file or pipe), a link to no file, a file the user may
// not write, or an existing non-empty file that is not a table file. On any
// failure the previous output file, if any, stays as it was and no partial
// file is left. Returns 0 after a complete
// run, 1 otherwise. Every call starts from a fresh converter state, so it can
// be called repeatedly in one process.
int run_conversion(const char* input_path, const char* output_path, bool debug,
                   std::FILE* console = stdout);

// Like run_conversion, on an input stream that is already open; input_name
// is only used in messages. The stream is read from its current position and
// is not closed.
int convert_stream(std::FILE* input, const char* input_name, const char* output_path,
                   bool debug, std::FILE* console = stdout);

// Reads a decimal integer as strtol with base 10 on a 32-bit long would:
// leading white space, an optional sign, digits up to the first non-digit;
// no digits give 0; values outside the 32-bit range clamp to its limits.
std::int32_t text_to_long(const char* str);

// Reads a number by the strtod rules in double precision, bit for bit as
// std::strtod(str, nullptr) in the C locale: hexadecimal, "inf" and "nan"
// included; a text without a number gives 0.
double text_to_double(const char* str);

// text_to_double rounded to the nearest single-precision value.
float text_to_float(const char* str);

#endif  // TABTOOLS_TABCONV_TABCONV_H_
