// Reading a text table's header sections: field line, table ID, constants.
#ifndef TABTOOLS_TEXTTABLE_HEADER_READER_H_
#define TABTOOLS_TEXTTABLE_HEADER_READER_H_

#include <cstdio>

#include "texttable/line_reader.h"
#include "texttable/schema.h"

enum class e_header_result { ok, field_failed, tableid_failed, strings_failed };

// Where hints about the header go, beside the passes' own messages: one line
// each, "FILE:LINE:COL: warning: TEXT", with file as the text table's name.
struct s_header_hints {
  const char* file;
  std::FILE* stream;
};

// Reads the field line, the table-ID line and the string section from
// lines into *schema (which it resets first), printing each pass's own
// messages ("- Field type %s not recognised\n" ...) and, when debug, the
// debug listing, to console. Returns the first pass that failed; the
// caller prints the command's message for it. A read failure of lines
// (lines->failed()) also fails the pass it happened in; a NUL byte is named
// then by its line ("- Line %d: NUL byte\n"), other read failures are left to
// the caller. On success the next line of lines is the first after the end
// of strings. With hints, an unrecognised field type also gets a hint that
// says what is wrong with it.
e_header_result read_header(LineReader* lines, s_schema* schema, bool debug,
                            std::FILE* console, const s_header_hints* hints = nullptr);

// Prints "- Line %d: NUL byte\n" when lines stopped at a NUL byte. Returns
// lines.failed(), so that a caller can write
// `if (lines_failed(lines, console)) ...` after a read returned false.
bool lines_failed(const LineReader& lines, std::FILE* console);

#endif  // TABTOOLS_TEXTTABLE_HEADER_READER_H_
