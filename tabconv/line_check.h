// Warnings about a data line's layout and the table as a whole: values that
// moved, a line feed kept in a text, a table that may be cut or too large.
#ifndef TABTOOLS_TABCONV_LINE_CHECK_H_
#define TABTOOLS_TABCONV_LINE_CHECK_H_

#include <cstddef>
#include <cstdint>

#include "tabconv/capped_messages.h"
#include "texttable/line_reader.h"
#include "texttable/schema.h"

// The column of text in lines' current line, counted in bytes from 1.
inline std::size_t column_of(const char* text, const LineReader& lines) {
  return static_cast<std::size_t>(text - lines.line()) + 1;
}

// The splitting skipped an empty value (a run of semicolons) or a semicolon
// at the line's start, so field (from 0) took the value at value.
void warn_skipped(const s_schema& schema, int field, const char* value, const LineReader& lines,
                  CappedMessages* warnings);

// The STRING field's text [text, end) kept the line's line feed: the line
// has no final ';'.
void warn_line_feed(const s_schema& schema, int field, const char* text, const char* end,
                    const LineReader& lines, CappedMessages* warnings);

// After the data section: no end line (the input may be cut), and more
// records than one table can key.
void warn_table_end(bool end_seen, std::uint64_t records, CappedMessages* warnings);

#endif  // TABTOOLS_TABCONV_LINE_CHECK_H_
