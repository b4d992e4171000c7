// JSON: one document holding every table, its records and its raw entries.
#include <cstring>
#include <string>

#include "tabdump/formats.h"
#include "texttable/value_text.h"

namespace {

// The length of the well-formed UTF-8 sequence at p (at most n bytes), or 0:
// no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t utf8_length(const unsigned char* p, std::size_t n) {
  const unsigned char c = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) length = 2;
  else if (c >= 0xE0 && c <= 0xEF) length = 3;
  else if (c >= 0xF0 && c <= 0xF4) length = 4;
  if (length == 0 || length > n) return 0;
  if (c == 0xE0) low = 0xA0;
  if (c == 0xED) high = 0x9F;
  if (c == 0xF0) low = 0x90;
  if (c == 0xF4) high = 0x8F;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

void put_escape(DumpOutput* out, unsigned code) {
  static const char digits[] = "0123456789abcdef";
  const char text[] = {'\\', 'u', digits[code >> 12], digits[(code >> 8) & 15],
                       digits[(code >> 4) & 15], digits[code & 15]};
  out->put(text, sizeof text);
}

// A JSON string of any bytes: UTF-8 as it is, a byte that is not part of
// well-formed UTF-8 as the lone surrogate U+DC00 plus the byte (as Python's
// "surrogateescape" reads it back), so every byte can be recovered.
void put_string(DumpOutput* out, const char* text, std::size_t size) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  out->put('"');
  for (std::size_t i = 0; i < size;) {
    const unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      out->put('\\');
      out->put(static_cast<char>(c));
    } else if (c < 0x20) {
      put_escape(out, c);
    } else if (c < 0x80) {
      out->put(static_cast<char>(c));
    } else if (const std::size_t length = utf8_length(p + i, size - i)) {
      out->put(text + i, length);
      i += length;
      continue;
    } else {
      put_escape(out, 0xDC00u + c);
    }
    ++i;
  }
  out->put('"');
}

void put_string(DumpOutput* out, const std::string& text) { put_string(out, text.data(), text.size()); }

class JsonFormat : public DumpFormat {
 public:
  JsonFormat(const s_input& input, DumpOutput* out) : DumpFormat(out), p_input(input) {}

  void begin() override;
  void begin_table(byte tableID) override;
  void raw_entry(const s_entry_view& entry) override;
  void begin_records(const s_text_table& table) override;
  void record(const s_entry_view& entry) override;
  void end_records() override { p_out->put("\n]"); }
  void end_table() override;
  void end() override { p_out->put("\n]}\n"); }

 private:
  void put_value(const s_field& field, const byte* bytes);

  const s_input& p_input;
  const s_schema* p_schema = nullptr;
  bool p_first_table = true;
  bool p_first_item = true;
  bool p_in_entries = false;
  std::string p_cell;
};

void JsonFormat::begin() {
  p_out->put("{\"file\": ");
  put_string(p_out, p_input.path, std::strlen(p_input.path));
  if (p_input.kind == e_file_kind::archive) {
    p_out->put(", \"kind\": \"archive\", \"source\": ");
    p_out->put_number(archive_source);
  } else {
    p_out->put(", \"kind\": \"table file\"");
  }
  p_out->put(", \"tables\": [");
}

void JsonFormat::begin_table(byte tableID) {
  DumpFormat::begin_table(tableID);
  p_out->put(p_first_table ? "\n{\"table\": " : ",\n{\"table\": ");
  p_out->put_number(tableID);
  p_first_table = false;
  p_in_entries = false;
}

void JsonFormat::raw_entry(const s_entry_view& entry) {
  p_out->put(p_in_entries ? ",\n" : ", \"entries\": [\n");
  p_in_entries = true;
  p_out->put("{\"key\": ");
  p_out->put_number(entry.tag.key());
  p_out->put(", \"length\": ");
  p_out->put_number(entry.length);
  p_out->put(", \"hex\": \"");
  put_hex(p_out, entry.data, entry.length, false);
  p_out->put("\"}");
}

void JsonFormat::begin_records(const s_text_table& table) {
  if (p_in_entries) p_out->put("\n]");
  p_in_entries = false;
  p_schema = &table.schema;
  p_out->put(", \"text_table\": ");
  put_string(p_out, table.path, std::strlen(table.path));
  p_out->put(", \"fields\": [");
  for (int i = 0; i < p_schema->nb_field; ++i) {
    if (i > 0) p_out->put(", ");
    put_string(p_out, field_declaration(p_schema->field[i]));
  }
  p_out->put("], \"records\": [");
  p_first_item = true;
}

// Integers and finite FLOATs are numbers; STRINGs, infinities and NaNs strings.
void JsonFormat::put_value(const s_field& field, const byte* bytes) {
  p_cell.clear();
  exact_cell(field, bytes, &p_cell);
  const char first = p_cell.empty() ? '\0' : p_cell[0];
  const bool number = field.type != type_string &&
                      (first == '-' ? p_cell.size() > 1 && p_cell[1] <= '9' : first <= '9');
  if (number && p_cell == "-0") {
    p_out->put("-0.0");  // "-0" would read as the integer 0 and lose its sign
  } else if (number) {
    p_out->put(p_cell);
  } else {
    put_string(p_out, p_cell);
  }
}

void JsonFormat::record(const s_entry_view& entry) {
  p_out->put(p_first_item ? "\n{\"key\": " : ",\n{\"key\": ");
  p_first_item = false;
  p_out->put_number(entry.tag.key());
  p_out->put(", \"values\": [");
  const byte* bytes = entry.data;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    if (i > 0) p_out->put(", ");
    put_value(p_schema->field[i], bytes);
    bytes += field_width(p_schema->field[i]);
  }
  p_out->put("]}");
}

void JsonFormat::end_table() {
  if (p_in_entries) p_out->put("\n]");
  p_in_entries = false;
  p_out->put('}');
}

}  // namespace

std::unique_ptr<DumpFormat> make_json_format(const s_input& input, DumpOutput* out) {
  return std::unique_ptr<DumpFormat>(new JsonFormat(input, out));
}
