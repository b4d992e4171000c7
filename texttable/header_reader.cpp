// Reading a text table's header sections: field line, table ID, constants.
#include "texttable/header_reader.h"

#include <cinttypes>
#include <cstring>

#include "texttable/console.h"
#include "texttable/field_hint.h"
#include "texttable/splitter.h"
#include "texttable/value_encoding.h"

namespace {

// The passes' own messages; the command's message for a failed pass follows.
namespace msg {
constexpr char field_unknown[] = "- Field type %s not recognised\n";
constexpr char string_length_missing[] = "- STRING require a numeric length\n";
constexpr char string_length_negative[] = "- Line 1: STRING length %d is negative\n";
constexpr char too_many_fields[] = "- Too much fields, limit is %d";
constexpr char no_field[] = "- Line 1: no field declared\n";
constexpr char record_too_long[] = "- Line 1: record length %" PRIu64 " exceeds 65535 bytes\n";
constexpr char no_tableid[] = "- No TableID specified\n";
constexpr char bad_tableid[] = "- Line 2: TableID must be a number from 0 to 254\n";
constexpr char string_parse[] = "- Error while parsing strings\n";
constexpr char too_many_strings[] = "- Line %" PRIu64 ": too many strings, limit is %d\n";
constexpr char name_too_long[] = "- Line %" PRIu64 ": string name longer than %d characters\n";
constexpr char text_too_long[] = "- Line %" PRIu64 ": string text longer than %d characters\n";
constexpr char no_endstring[] = "- Cannot find <ENDSTRING> found\n";
constexpr char nul_byte[] = "- Line %" PRIu64 ": NUL byte\n";
// Takes the file, line, column and text in this order; hint_field_type() has to pass the two
// numbers as 64-bit values.
constexpr char hint[] = "%s:%" PRIu64 ":%" PRIu64 ": warning: %s\n";

constexpr char debug_field[] = "Field %d : type %d, length %d\n";
constexpr char debug_tableid[] = "TableID %d\n";
constexpr char debug_string[] = "String %d : %s = |%s|\n";
}  // namespace msg

// What the three passes share.
struct s_header_pass {
  // The passes advance this one reader, so each starts at the line after those the pass before it
  // took.
  LineReader* lines;
  s_schema* schema;
  bool debug;
  std::FILE* console;
  // nullptr turns the hints off; the messages to console are printed either way.
  const s_header_hints* hints;
};

// ---- Field line ----

int keyword_type(const char* str) {
  // The position in type_keyword is the type's number, so that table and typesize must keep the
  // same order. The match is exact: "int" and "INT\n" both give -1.
  for (int type = 0; type < type_count; ++type) {
    if (std::strcmp(str, type_keyword[type]) == 0) return type;
  }
  return -1;
}

// The length is read as a whole 32-bit number, so a length that would wrap
// in 16 bits is refused by the record length test instead of shrinking.
bool analyse_string_length(const s_header_pass& pass, const char* item, s_field* field) {
  // A missing item counts as length 0, so a STRING that ends the line gets the same message as
  // "STRING;0".
  const std::int32_t length = item == nullptr ? 0 : text_to_long(item);
  if (length == 0) {
    say(pass.console, msg::string_length_missing);
    return false;
  }
  if (length < 0) {
    say(pass.console, msg::string_length_negative, static_cast<int>(length));
    return false;
  }
  field->size = length;
  return true;
}

void hint_field_type(const s_header_pass& pass, const char* item) {
  if (pass.hints == nullptr) return;
  char hint[256];
  field_type_hint(item, hint, sizeof hint);
  // Holds only while item points into the reader's current line, so the hint must be written
  // before next() is called again. An item at offset 5 is in column 6; a dropped byte order mark
  // is not counted.
  const auto column = static_cast<std::uint64_t>(item - pass.lines->line()) + 1;
  std::fprintf(pass.hints->stream, msg::hint, pass.hints->file, pass.lines->line_number(), column,
               hint);
}

// A STRING takes its length from the next item of the same splitting.
bool analyse_field_string(const s_header_pass& pass, char* str, s_field* field,
                          Splitter* items) {
  const int type = keyword_type(str);
  if (type < 0) {
    say(pass.console, msg::field_unknown, str);
    hint_field_type(pass, str);
    return false;
  }
  field->type = static_cast<std::int8_t>(type);
  if (type != type_string) {
    field->size = typesize[type];
    return true;
  }
  // Taking the length here moves the shared splitter on, so load_field() goes on with the item
  // after it and never sees the length as a type.
  return analyse_string_length(pass, items->next(field_separators), field);
}

// Summed wide so that a length past 65535 shows instead of wrapping.
std::uint64_t entry_length(const s_schema& schema, std::uint16_t count) {
  // Two widths of 40000 add up to 80000 here; in 16 bits they would come out as 14464 and pass the
  // limit.
  std::uint64_t length = 0;
  for (std::uint16_t i = 0; i < count; ++i) length += field_width(schema.field[i]);
  return length;
}

// The count comes as a parameter because nb_field is set only once both tests have passed; a
// refused field line leaves it as the reset made it.
bool finish_fields(const s_header_pass& pass, std::uint16_t count) {
  s_schema* schema = pass.schema;
  if (count == 0) {
    say(pass.console, msg::no_field);
    return false;
  }
  const std::uint64_t length = entry_length(*schema, count);
  if (length > max_entry_bytes) {
    say(pass.console, msg::record_too_long, length);
    return false;
  }
  schema->nb_field = static_cast<std::int16_t>(count);
  schema->entry_size = static_cast<std::uint32_t>(length);
  if (!pass.debug) return true;
  for (int i = 0; i < schema->nb_field; ++i) {
    say(pass.console, msg::debug_field, i, schema->field[i].type, schema->field[i].size);
  }
  return true;
}

bool load_field(const s_header_pass& pass) {
  // A false next() alone is no failure here: at the end of the input line() is an empty text, and
  // finish_fields() reports that no field was declared.
  if (!pass.lines->next() && lines_failed(*pass.lines, pass.console)) return false;
  Splitter items(pass.lines->line());
  std::uint16_t count = 0;
  for (char* item = items.next(field_separators); item != nullptr;
       item = items.next(field_separators)) {
    // Skipped before the limit is tested, so what follows the final ';' takes no field and does
    // not make a full line one too many.
    if (is_line_end(item)) continue;
    // Must come before field[count] is written, since count is then one past the last allowed
    // index.
    if (count == max_fields) {
      say(pass.console, msg::too_many_fields, max_fields);
      return false;
    }
    if (!analyse_field_string(pass, item, &pass.schema->field[count], &items)) return false;
    ++count;
  }
  return finish_fields(pass, count);
}

// ---- Table-ID line ----

// Decimal digits with white space around them, 0 to 254: 255 marks the
// store's free slots and cannot be loaded.
bool parse_tableID(const char* item, std::uint8_t* id) {
  if (item == nullptr) return false;
  const char* digits = skip_spaces(item);
  const char* end = digits;
  unsigned value = 0;
  for (; is_digit(*end); ++end) {
    value = value * 10 + static_cast<unsigned>(*end - '0');
    // Holding the value at 255 keeps a long row of digits from overflowing, and it cannot fall
    // back into range: after "300" has become 255, a further 0 gives 2550 and again 255. Leading
    // zeros do no harm, "007" is 7.
    if (value > 255) value = 255;
  }
  // Refuses an item without digits and one with anything but white space after them, such as
  // "12x". *id is written only after this test.
  if (end == digits || *skip_spaces(end) != '\0' || value > 254) return false;
  *id = static_cast<std::uint8_t>(value);
  return true;
}

bool read_tableID(const s_header_pass& pass) {
  if (!pass.lines->next() && lines_failed(*pass.lines, pass.console)) return false;
  Splitter items(pass.lines->line());
  const char* keyword = items.next(tableid_separators);
  // A flag instead of early returns, so that the debug line below is printed for a refused table
  // ID too; it then shows the value the schema already had.
  bool read = false;
  if (keyword == nullptr || std::strcmp(keyword, "TABLEID") != 0) {
    say(pass.console, msg::no_tableid);
  } else if (!parse_tableID(items.next(tableid_separators), &pass.schema->tableID)) {
    say(pass.console, msg::bad_tableid);
  } else {
    read = true;
  }
  if (pass.debug) say(pass.console, msg::debug_tableid, pass.schema->tableID);
  return read;
}

// ---- String section ----

bool check_constant_limits(const s_header_pass& pass, const char* name, const char* text,
                           std::uint16_t index) {
  const std::uint64_t line = pass.lines->line_number();
  // Tested first, because define_constant() uses index to pick the entry it writes. A line that is
  // one too many is reported as such even when its name is too long as well.
  if (index == max_strings) {
    say(pass.console, msg::too_many_strings, line, max_strings);
  } else if (std::strlen(name) > name_chars) {
    say(pass.console, msg::name_too_long, line, name_chars);
  } else if (std::strlen(text) > text_chars) {
    say(pass.console, msg::text_too_long, line, text_chars);
  } else {
    return true;
  }
  return false;
}

// The text continues the splitting where the name ended, with other
// separators, so "NAME =x" names NAME with the text "=x".
bool define_constant(const s_header_pass& pass, char* line, std::uint16_t index) {
  Splitter items(line);
  const char* name = items.next(name_separators);
  const char* text = items.next(text_separators);
  if (name == nullptr) say(pass.console, msg::string_parse);
  if (text == nullptr) say(pass.console, msg::string_parse);
  if (name == nullptr || text == nullptr) return false;
  // The two strcpy calls below have no bound of their own: they rely on this check, so name_chars
  // and text_chars must leave room for the terminating zero in str and value.
  if (!check_constant_limits(pass, name, text, index)) return false;
  std::strcpy(pass.schema->constr[index].str, name);
  std::strcpy(pass.schema->constr[index].value, text);
  return true;
}

void finish_strings(const s_header_pass& pass, std::uint16_t count) {
  s_schema* schema = pass.schema;
  // Set only when <ENDSTRING> was found; after a failure the entries already copied stay in constr
  // without being counted.
  schema->nb_string = count;
  if (!pass.debug) return;
  for (int i = 0; i < schema->nb_string; ++i) {
    say(pass.console, msg::debug_string, i, schema->constr[i].str, schema->constr[i].value);
  }
}

bool read_string(const s_header_pass& pass) {
  std::uint16_t count = 0;
  while (pass.lines->next()) {
    char* line = pass.lines->line();
    // Only the first 11 characters are compared, so the line feed or other text after the tag does
    // not matter. The test comes before define_constant(), which would otherwise try to read the
    // tag as a constant.
    if (std::strncmp(line, "<ENDSTRING>", 11) == 0) {
      finish_strings(pass, count);
      return true;
    }
    // Leaves the loop instead of returning, so a refused constant prints its own message and then
    // the one about <ENDSTRING>.
    if (!define_constant(pass, line, count)) break;
    ++count;
  }
  // next() gives false both at the end of the input and on a read failure; only the first is
  // reported as a missing <ENDSTRING>.
  if (lines_failed(*pass.lines, pass.console)) return false;
  say(pass.console, msg::no_endstring);
  return false;
}

}  // namespace

bool lines_failed(const LineReader& lines, std::FILE* console) {
  // Line numbers start at 1, so 0 stands for no NUL byte found.
  if (lines.nul_line() != 0) say(console, msg::nul_byte, lines.nul_line());
  return lines.failed();
}

e_header_result read_header(LineReader* lines, s_schema* schema, bool debug,
                            std::FILE* console, const s_header_hints* hints) {
  *schema = s_schema{};
  const s_header_pass pass{lines, schema, debug, console, hints};
  // The order is that of the sections in the input and cannot change, as the passes share the
  // reader. On a failure *schema keeps what was filled in so far, so callers should use it only
  // after ok.
  if (!load_field(pass)) return e_header_result::field_failed;
  if (!read_tableID(pass)) return e_header_result::tableid_failed;
  if (!read_string(pass)) return e_header_result::strings_failed;
  return e_header_result::ok;
}
