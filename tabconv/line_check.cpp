// Warnings about a data line's layout and the table as a whole.
#include "tabconv/line_check.h"

#include <cinttypes>

#include "common/store_limits.h"
#include "tabconv/value_check.h"

namespace {

namespace msg {
constexpr char skipped_empty[] =
    "field %d (%s) took the next value, %s: an empty value was skipped (;;)\n";
constexpr char skipped_start[] =
    "field %d (%s) took the next value, %s: a ';' at the line's start was skipped\n";
constexpr char line_feed[] =
    "field %d (%s): %s stored with the line feed (no ';' after the last value)\n";
constexpr char no_end[] = "no <ENDDATA> line: the input may be cut\n";
constexpr char records[] =
    "%" PRIu64 " records: an archive keys at most 65536 records of one table\n";
}  // namespace msg


// The value up to its separator or the line end.
const char* value_stop(const char* value) {
  // A last value without a ';' runs to the terminating null, so its line feed, if any, counts as
  // part of it.
  const char* end = value;
  while (*end != ';' && *end != '\0') ++end;
  return end;
}

}  // namespace

// In "1;;3" the value 3 lies two bytes past the end of the first value, not one, so field 1 is
// reported, shown as field 2 at column 4.
void warn_skipped(const s_schema& schema, int field, const char* value, const LineReader& lines,
                  CappedMessages* warnings) {
  // An unwanted warning still counts, but returns before its texts are built.
  if (!warnings->wants()) return warnings->count_one();
  const s_value_texts texts(schema.field[field], value, value_stop(value));
  warnings->warn(lines.line_number(), column_of(value, lines),
                 field == 0 ? msg::skipped_start : msg::skipped_empty, field + 1, texts.type,
                 texts.shown);
}

// Here the text fits its field even with the line feed; convert_line() sends longer ones to
// check_string().
void warn_line_feed(const s_schema& schema, int field, const char* text, const char* end,
                    const LineReader& lines, CappedMessages* warnings) {
  if (!warnings->wants()) return warnings->count_one();
  const s_value_texts texts(schema.field[field], text, end);
  warnings->warn(lines.line_number(), column_of(text, lines), msg::line_feed, field + 1,
                 texts.type, texts.shown);
}

void warn_table_end(bool end_seen, std::uint64_t records, CappedMessages* warnings) {
  // Line and column 0: the warning concerns the whole table, not one line.
  if (!end_seen) warnings->warn(0, 0, msg::no_end);
  // Exactly nb_keys_per_table records pass without a warning.
  if (records > nb_keys_per_table) warnings->warn(0, 0, msg::records, records);
}
