// Text format: a text table per decoded table; hex lines for the rest.
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tabdump/formats.h"
#include "tabdump/messages.h"
#include "texttable/value_text.h"

namespace {

// "Table 4 source 1 key 0 length 33: 1C 04 ..." (no source for a table
// file). As a field line the converter rejects it, so hex lines before a
// text table keep it from converting. The text before the key and the one
// after it are made again only when the table or the length changes.
class RawLines {
 public:
  explicit RawLines(bool archive) : p_archive(archive) {}

  void put(const s_entry_view& entry, DumpOutput* out);

 private:
  // Room for "Table 255 source 255 key " and " length 65535: ", copied
  // whole.
  static constexpr std::size_t before_bytes = 32;
  static constexpr std::size_t after_bytes = 16;

  void make_before(const s_entry_view& entry);
  void make_after(word length);

  bool p_archive;
  int p_table = -1;
  int p_source = -1;
  int p_length = -1;
  char p_before[before_bytes] = {};
  std::size_t p_before_size = 0;
  char p_after[after_bytes] = {};
  std::size_t p_after_size = 0;
};

void RawLines::make_before(const s_entry_view& entry) {
  char* p = put_literal("Table ", p_before);
  p = put_decimal(entry.table, p);
  if (p_archive) {
    p = put_literal(" source ", p);
    p = put_decimal(entry.source, p);
  }
  p = put_literal(" key ", p);
  p_before_size = static_cast<std::size_t>(p - p_before);
  p_table = entry.table;
  p_source = entry.source;
}

void RawLines::make_after(word length) {
  char* p = put_literal(" length ", p_after);
  p = put_decimal(length, p);
  *p++ = ':';
  if (length > 0) *p++ = ' ';
  p_after_size = static_cast<std::size_t>(p - p_after);
  p_length = length;
}

void RawLines::put(const s_entry_view& entry, DumpOutput* out) {
  if (entry.table != p_table || entry.source != p_source) make_before(entry);
  if (entry.length != p_length) make_after(entry.length);
  constexpr std::size_t key_bytes = 10;
  char* p = out->room(before_bytes + key_bytes + after_bytes + 3 * std::size_t{entry.length} + 1);
  std::memcpy(p, p_before, before_bytes);
  p = put_decimal(entry.key, p + p_before_size);
  std::memcpy(p, p_after, after_bytes);
  p = put_hex_bytes(entry.data, entry.length, true, p + p_after_size);
  *p++ = '\n';
  out->claim(p);
}

// A last value without ';' keeps the line feed of its line, so a last
// STRING whose one line feed ends it converts back, written that way;
// unless a carriage return before it would be dropped, or the line would
// be blank and skipped.
bool carries_line_end(const s_schema& schema, const char* value, std::size_t size, int index) {
  if (index != schema.nb_field - 1 || size < 2 || value[size - 1] != '\n') return false;
  if (std::memchr(value, '\n', size - 1) != nullptr || value[size - 2] == '\r') return false;
  return index > 0 || std::string_view(value, size).find_first_not_of(" \t\n\v\f\r") !=
                          std::string_view::npos;
}

class TextFormat : public DumpFormat {
 public:
  TextFormat(const s_input& input, bool one_record, DumpOutput* out)
      : DumpFormat(out), p_raw_lines(input.kind == e_file_kind::archive), p_one_record(one_record) {}

  void begin_table(byte tableID) override {
    DumpFormat::begin_table(tableID);
    p_nb_checked = 0;
    p_keys_reported = false;
  }
  void raw_entry(const s_entry_view& entry) override { p_raw_lines.put(entry, p_out); }
  void check_record(const s_text_table& table, const s_entry_view& entry) override;
  bool take_clean_records(dword first_key, dword nb_record) override;
  void begin_records(const s_text_table& table) override;
  void end_records() override { p_out->put("<ENDDATA>\n"); }

 private:
  void report_loss(const s_entry_view& entry, int index, const char* reason);
  void check_key(const s_entry_view& entry);
  void check_field(const s_entry_view& entry, int index, const byte* bytes);

  RawLines p_raw_lines;
  bool p_one_record;  // a record picked by its key: its key is no gap
  const s_schema* p_schema = nullptr;
  // The fields' widths of p_width_schema.
  const s_schema* p_width_schema = nullptr;
  std::uint32_t p_width[max_fields] = {};
  dword p_nb_checked = 0;
  bool p_keys_reported = false;
};

void TextFormat::report_loss(const s_entry_view& entry, int index, const char* reason) {
  const std::string declaration = field_declaration(p_schema->field[index]);
  p_out->message(msg::no_text,
                 entry.table, entry.key, index, declaration.c_str(), reason);
}

// Clean records whose keys go on from the records checked say nothing.
bool TextFormat::take_clean_records(dword first_key, dword nb_record) {
  if (nb_record > 0 && first_key != p_nb_checked && !p_one_record) return false;
  p_nb_checked += nb_record;
  return true;
}

// Converted and packed records take the keys 0, 1, 2 ... in order.
void TextFormat::check_key(const s_entry_view& entry) {
  if (entry.key != p_nb_checked && !p_keys_reported && !p_one_record) {
    p_out->message(msg::key_gap, entry.table, entry.key,
                   static_cast<unsigned>(p_nb_checked), static_cast<unsigned>(p_nb_checked));
    p_keys_reported = true;
  }
  ++p_nb_checked;
}

// Whether the bytes of a STRING after its text's zero byte, from length + 1
// to width, are zero, read a word at a time (up to seven bytes past them).
bool zero_tail(const byte* bytes, std::size_t length, std::size_t width) {
  for (std::size_t i = length + 1; i < width; i += 8) {
    std::uint64_t word = load_word(bytes + i);
    if (width - i < 8) word &= ~std::uint64_t{0} >> (64 - 8 * (width - i));
    if (word != 0) return false;
  }
  return true;
}

// Whether a text of length bytes begins with "<ENDDATA>", which as a data
// line's first value would end the data section.
bool begins_with_end(const byte* bytes, std::size_t length) {
  static const char end_line[] = "<ENDDATA>";
  return length >= sizeof end_line - 1 && std::memcmp(bytes, end_line, sizeof end_line - 1) == 0;
}

// Reads a STRING's bytes a word at a time, up to seven bytes past its
// field, and copies each word to out (written as far) when copy is set;
// returns the length of its text, up to its first zero byte (width without
// one). *clean is cleared unless the bytes need no more looking at: a text
// of one byte at least, without ';', a line feed or "<ENDDATA>" at its
// start (the first field's), then zero bytes only. Bytes below a match are
// marked exactly, so the marks under the first zero byte are true ones.
template <bool copy>
std::size_t scan_text(const byte* bytes, std::size_t width, bool first_field, char* out,
                      bool* clean) {
  for (std::size_t i = 0; i < width; i += 8) {
    const std::uint64_t word = load_word(bytes + i);
    if (copy) store_word(out + i, word);
    const std::uint64_t zeros = byte_marks(word, '\0');
    const std::uint64_t stops = byte_marks(word, ';') | byte_marks(word, '\n');
    if (zeros == 0) {
      if (stops != 0) *clean = false;
      if (!copy && !*clean) return width;
      continue;
    }
    const int first = first_marked_byte(zeros);
    const std::size_t length = i + static_cast<std::size_t>(first);
    if (length >= width) break;
    if ((first > 0 && (stops & (~std::uint64_t{0} >> (64 - 8 * first))) != 0) || length == 0 ||
        !zero_tail(bytes, length, width) || (first_field && begins_with_end(bytes, length))) {
      *clean = false;
    }
    return length;
  }
  *clean = false;
  return width;
}


bool clean_text(const byte* bytes, std::size_t width, bool first_field) {
  bool clean = true;
  scan_text<false>(bytes, width, first_field, nullptr, &clean);
  return clean;
}

// Whether a FLOAT's bits need no more looking at: anything but a NaN.
bool clean_float(std::uint32_t bits) {
  return (bits & 0x7F800000u) != 0x7F800000u || (bits & 0x007FFFFFu) == 0;
}

// Whether a value needs no more looking at: any but a STRING or a NaN.
bool clean_value(const s_field& field, const byte* bytes, std::size_t width, bool first_field) {
  if (field.type == type_string) return clean_text(bytes, width, first_field);
  return field.type != type_float || clean_float(get_u32(bytes));
}

// A data line that begins with "<ENDDATA>" would end the data section.
// Only a STRING's text can: a number's begins with a digit, a sign or "inf"
// or "nan".
void TextFormat::check_field(const s_entry_view& entry, int index, const byte* bytes) {
  static const char end_line[] = "<ENDDATA>";
  const s_field& field = p_schema->field[index];
  const std::size_t width = p_width[index];
  e_value_loss loss = value_loss(field, bytes);
  const char* text = reinterpret_cast<const char*>(bytes);
  const std::size_t length = field.type == type_string ? ::strnlen(text, width) : 0;
  if (loss == e_value_loss::string_line_end && carries_line_end(*p_schema, text, length, index)) {
    loss = e_value_loss::none;
  }
  if (loss != e_value_loss::none) {
    report_loss(entry, index, loss_reason(loss));
  } else if (index == 0 && length >= sizeof end_line - 1 &&
             std::memcmp(text, end_line, sizeof end_line - 1) == 0) {
    report_loss(entry, index, msg::begins_with_end);
  }
}

// Most values are seen clean at a glance; the others are looked at whole.
void TextFormat::check_record(const s_text_table& table, const s_entry_view& entry) {
  p_schema = &table.schema;
  if (p_width_schema != p_schema) {
    p_width_schema = p_schema;
    for (int i = 0; i < p_schema->nb_field; ++i) p_width[i] = field_width(p_schema->field[i]);
  }
  check_key(entry);
  const byte* bytes = entry.data;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    if (!clean_value(p_schema->field[i], bytes, p_width[i], i == 0)) check_field(entry, i, bytes);
    bytes += p_width[i];
  }
}

// The names go back where they were read, as the one comment line.
void TextFormat::begin_records(const s_text_table& table) {
  p_schema = &table.schema;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    p_out->put(field_declaration(p_schema->field[i]));
    p_out->put(';');
  }
  p_out->put("\nTABLEID ");
  p_out->put_number(p_schema->tableID);
  p_out->put("\n<ENDSTRING>\n");
  if (!table.named) return;
  p_out->put("//");
  for (const std::string& name : table.names) {
    p_out->put(' ');
    p_out->put(name);
    p_out->put(';');
  }
  p_out->put('\n');
}

// A part's data lines, or its hex lines. A data line is written in place
// at the end of the part's text, in room for the longest line.
class TextParts : public PartFormat {
 public:
  TextParts(const s_input& input, const s_text_table* table);

  void record(const s_entry_view& entry) override { put_record<false>(entry); }
  void raw_entry(const s_entry_view& entry) override { p_raw_lines.put(entry, p_out); }
  bool clean_record(const s_entry_view& entry) const override;
  bool checked_record(const s_entry_view& entry) override { return put_record<true>(entry); }

 private:
  template <bool checked>
  bool put_record(const s_entry_view& entry);
  template <bool checked>
  char* put_value(int index, const byte* bytes, char* out, bool* clean);
  template <bool checked>
  char* put_values(const byte* bytes, char* line, bool* clean);
  void put_comment_line(char* line, char* end);

  RawLines p_raw_lines;
  const s_schema* p_schema = nullptr;
  bool p_named = false;
  std::uint32_t p_width[max_fields] = {};
  std::uint32_t p_offset[max_fields] = {};
  // The fields whose values may not be clean: STRINGs and FLOATs.
  int p_looked_at[max_fields] = {};
  int p_nb_looked_at = 0;
  std::size_t p_longest = 0;
  std::string p_spare;
};

TextParts::TextParts(const s_input& input, const s_text_table* table)
    : p_raw_lines(input.kind == e_file_kind::archive) {
  if (table == nullptr) return;
  p_schema = &table->schema;
  p_named = table->named;
  // The comment line's "//\n" and the line feed.
  p_longest = 4;
  std::uint32_t offset = 0;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    const s_field& field = p_schema->field[i];
    p_width[i] = field_width(field);
    p_offset[i] = offset;
    offset += p_width[i];
    p_longest += max_cell_bytes(field) + 1;
    if (field.type == type_string || field.type == type_float) p_looked_at[p_nb_looked_at++] = i;
  }
}

// value_text's text of field index at out; checked: *clean cleared unless
// the value is clean.
template <bool checked>
char* TextParts::put_value(int index, const byte* bytes, char* out, bool* clean) {
  const s_field& field = p_schema->field[index];
  switch (field.type) {
    case type_string:
      if (!checked) return put_text_to_zero(bytes, p_width[index], out);
      return out + scan_text<true>(bytes, p_width[index], index == 0, out, clean);
    case type_float:
      if (checked && !clean_float(get_u32(bytes))) *clean = false;
      return put_float_cell(field, bytes, out, &p_spare, false);
    default: return put_signed_decimal(integer_value(field, bytes), out);
  }
}

// Writes the record's values at line, each ended by ';' (or by the line
// feed it carries); returns the end of the line.
template <bool checked>
char* TextParts::put_values(const byte* bytes, char* line, bool* clean) {
  char* p = line;
  const int last = p_schema->nb_field - 1;
  for (int i = 0; i < last; ++i) {
    p = put_value<checked>(i, bytes, p, clean);
    *p++ = ';';
    bytes += p_width[i];
  }
  if (last < 0) {
    *p++ = '\n';
    return p;
  }
  // Only a last STRING can carry the line end; its bytes tell, not the
  // text just written.
  const s_field& field = p_schema->field[last];
  char* const start = p;
  p = put_value<checked>(last, bytes, p, clean);
  const std::size_t size = static_cast<std::size_t>(p - start);
  if (field.type == type_string && size > 0 && bytes[size - 1] == '\n' &&
      carries_line_end(*p_schema, start, size, last)) {
    return p;
  }
  *p++ = ';';
  *p++ = '\n';
  return p;
}

bool TextParts::clean_record(const s_entry_view& entry) const {
  for (int k = 0; k < p_nb_looked_at; ++k) {
    const int i = p_looked_at[k];
    if (!clean_value(p_schema->field[i], entry.data + p_offset[i], p_width[i], i == 0)) return false;
  }
  return true;
}

// Puts "//\n" before the line [line, end), then takes both in.
void TextParts::put_comment_line(char* line, char* end) {
  std::memmove(line + 3, line, static_cast<std::size_t>(end - line));
  std::memcpy(line, "//\n", 3);
  p_out->claim(end + 3);
}

// Only the first line after <ENDSTRING> can be a comment; an empty comment
// line before it (or the names line) keeps a first value beginning with
// "//" a value. Returns, when checked, whether the record is clean.
template <bool checked>
bool TextParts::put_record(const s_entry_view& entry) {
  char* const line = p_out->room(p_longest);
  bool clean = true;
  char* const end = put_values<checked>(entry.data, line, &clean);
  const bool comment = p_first && !p_named && end - line >= 2 && line[0] == '/' && line[1] == '/';
  p_first = false;
  if (comment) {
    put_comment_line(line, end);
  } else {
    p_out->claim(end);
  }
  return clean;
}

}  // namespace

std::unique_ptr<DumpFormat> make_text_format(const s_input& input, bool one_record, DumpOutput* out) {
  return std::unique_ptr<DumpFormat>(new TextFormat(input, one_record, out));
}

std::unique_ptr<PartFormat> make_text_parts(const s_input& input, const s_text_table* table) {
  return std::unique_ptr<PartFormat>(new (std::nothrow) TextParts(input, table));
}
