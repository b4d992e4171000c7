// JSON: one document holding every table, its records and its raw entries;
// JSON Lines: one object per record or entry.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tabdump/formats.h"
#include "texttable/value_text.h"

namespace {

void put_string(DumpOutput* out, const char* text) {
  const std::size_t size = std::strlen(text);
  out->claim(put_json_string(text, size, out->room(max_json_string_bytes(size))));
}

// Whether the first size bytes of word (at most 8) are all printable
// ASCII other than '"' and '\\', which JSON takes as they are. A borrow
// marks only bytes above a byte that matches, so bytes past size cannot
// make one before it look like a match.
bool plain_json_word(std::uint64_t word, std::size_t size) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  const std::uint64_t control = (word - ones * 0x20) & ~word & highs;
  const std::uint64_t marks = control | (word & highs) | byte_marks(word, '"') | byte_marks(word, '\\');
  const std::uint64_t kept = size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
  return (marks & kept) == 0;
}

// A STRING's cell, its bytes up to the last that is not zero, as a JSON
// string at out; bytes are read, and out written, up to seven bytes past
// the text, and out has max_json_string_bytes(width) bytes of room.
// Each word is checked as it is copied; a text that needs escapes is then
// written again over it.
char* put_json_text(const byte* bytes, std::size_t width, char* out) {
  std::size_t length = width;
  while (length >= 8 && load_word(bytes + length - 8) == 0) length -= 8;
  while (length > 0 && bytes[length - 1] == 0) --length;
  *out = '"';
  for (std::size_t i = 0; i < length; i += 8) {
    const std::uint64_t word = load_word(bytes + i);
    if (!plain_json_word(word, length - i)) {
      return put_json_string(reinterpret_cast<const char*>(bytes), length, out);
    }
    store_word(out + 1 + i, word);
  }
  out[length + 1] = '"';
  return out + length + 2;
}

// What both take from a table: a member for each field, in the form the
// format writes ("\"level\": " or ",\"level\":"), and the cell's text.
class JsonRecords {
 public:
  void begin(const s_text_table& table, const char* before, const char* after);
  // The most bytes put_members writes, and sixteen more.
  std::size_t longest() const { return p_longest; }
  // Writes the record's members at out, each with the separator before
  // it; returns their end.
  char* put_members(const s_entry_view& entry, char* out) {
    const byte* bytes = entry.data;
    for (int i = 0; i < p_schema->nb_field; ++i) {
      const s_field& field = p_schema->field[i];
      // Whole words of the members' text, which ends in sixteen zero bytes:
      // two at once, as most names take.
      const char* member = p_text.data() + p_member_at[i];
      const std::size_t member_size = p_member_at[i + 1] - p_member_at[i];
      store_word(out, load_word(member));
      store_word(out + 8, load_word(member + 8));
      for (std::size_t k = 16; k < member_size; k += 8) store_word(out + k, load_word(member + k));
      out += member_size;
      if (field.type == type_string) {
        out = put_json_text(bytes, p_width[i], out);
      } else if (field.type == type_float) {
        out = put_float_value(field, bytes, out);
      } else {
        out = put_signed_decimal(typed_integer(field, bytes), out);
      }
      bytes += p_width[i];
    }
    return out;
  }

 private:
  // Room for the cell of any field but a STRING.
  static constexpr std::size_t number_bytes = 32;

  char* put_float_value(const s_field& field, const byte* bytes, char* out);

  const s_schema* p_schema = nullptr;
  std::string p_text;  // the members one after another
  std::size_t p_member_at[max_fields + 1] = {};
  std::uint32_t p_width[max_fields] = {};
  std::size_t p_longest = 0;
  std::string p_cell;
};

void JsonRecords::begin(const s_text_table& table, const char* before, const char* after) {
  p_schema = &table.schema;
  p_text.clear();
  p_longest = 16;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    p_member_at[i] = p_text.size();
    p_text += before;
    append_json_string(table.names[i].data(), table.names[i].size(), &p_text);
    p_text += after;
    const s_field& field = p_schema->field[i];
    p_width[i] = field_width(field);
    const std::size_t cell = field.type == type_string ? p_width[i] : number_bytes;
    p_longest += p_text.size() - p_member_at[i] + max_json_value_bytes(cell);
  }
  p_member_at[p_schema->nb_field] = p_text.size();
  p_text.append(16, '\0');
}

// A FLOAT as a JSON value: most often its quick text, a number, "-0" as
// "-0.0" so that the sign stays.
char* JsonRecords::put_float_value(const s_field& field, const byte* bytes, char* out) {
  char* end = put_quick_float(get_u32(bytes), out);
  if (end == nullptr) {
    char cell[number_bytes];
    const char* cell_end = put_float_cell(field, bytes, cell, &p_cell);
    return put_json_value(field, cell, static_cast<std::size_t>(cell_end - cell), out);
  }
  if (end - out == 2 && out[0] == '-' && out[1] == '0') return put_literal("-0.0", out);
  return end;
}

// {"key": 0, "length": 5, "hex": "..."}: an entry in a JSON document.
void put_raw_object(const s_entry_view& entry, DumpOutput* out) {
  out->put("{\"key\": ");
  out->put_number(entry.key);
  out->put(", \"length\": ");
  out->put_number(entry.length);
  out->put(", \"hex\": \"");
  put_hex(out, entry.data, entry.length, false);
  out->put("\"}");
}

// {"table":4,"key":0 as a line begins.
void put_line_key(const s_entry_view& entry, DumpOutput* out) {
  out->put("{\"table\":");
  out->put_number(entry.table);
  out->put(",\"key\":");
  out->put_number(entry.key);
}

// {"table":4,"key":0,"length":5,"hex":"..."}: an entry as a JSON line.
void put_raw_line(const s_entry_view& entry, DumpOutput* out) {
  put_line_key(entry, out);
  out->put(",\"length\":");
  out->put_number(entry.length);
  out->put(",\"hex\":\"");
  put_hex(out, entry.data, entry.length, false);
  out->put("\"}\n");
}

class JsonFormat : public DumpFormat {
 public:
  JsonFormat(const s_input& input, DumpOutput* out) : DumpFormat(out), p_input(input) {}

  void begin() override;
  void begin_table(byte tableID) override;
  void raw_entry(const s_entry_view& entry) override;
  void begin_records(const s_text_table& table) override;
  void end_records() override { p_out->put("\n]"); }
  void end_table() override;
  void end() override { p_out->put("\n]}\n"); }

 private:
  const s_input& p_input;
  bool p_first_table = true;
  bool p_in_entries = false;
};

void JsonFormat::begin() {
  p_out->put("{\"file\": ");
  put_string(p_out, p_input.name);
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
  put_raw_object(entry, p_out);
}

void JsonFormat::begin_records(const s_text_table& table) {
  if (p_in_entries) p_out->put("\n]");
  p_in_entries = false;
  p_out->put(", \"text_table\": ");
  put_string(p_out, table.path);
  p_out->put(", \"fields\": [");
  for (int i = 0; i < table.schema.nb_field; ++i) {
    p_out->put(i > 0 ? ", {\"name\": " : "{\"name\": ");
    put_string(p_out, table.names[i].c_str());
    p_out->put(", \"type\": ");
    put_string(p_out, field_declaration(table.schema.field[i]).c_str());
    p_out->put('}');
  }
  p_out->put("], \"records\": [");
}

void JsonFormat::end_table() {
  if (p_in_entries) p_out->put("\n]");
  p_in_entries = false;
  p_out->put('}');
}

// Each record or entry as a line, {"table":4,"key":0,"level":28,...}.
class JsonLinesFormat : public DumpFormat {
 public:
  explicit JsonLinesFormat(DumpOutput* out) : DumpFormat(out) {}

  void raw_entry(const s_entry_view& entry) override { put_raw_line(entry, p_out); }
};

// The parts of either: a document's records ("\n{\"key\": 0, \"level\": 28}",
// a comma before all but the first) and entries, or lines. A record is
// written in place at the end of the part's text, in room for the longest.
class JsonParts : public PartFormat {
 public:
  JsonParts(const s_text_table* table, bool lines) : p_lines(lines) {
    if (table == nullptr) return;
    p_records.begin(*table, lines ? "," : ", ", lines ? ":" : ": ");
  }

  void record(const s_entry_view& entry) override;
  void raw_entry(const s_entry_view& entry) override;

 private:
  // Room for what comes before the members and after them.
  static constexpr std::size_t key_bytes = 48;

  bool p_lines;
  JsonRecords p_records;
};

void JsonParts::record(const s_entry_view& entry) {
  char* const line = p_out->room(key_bytes + p_records.longest());
  char* p = line;
  if (p_lines) {
    p = put_literal("{\"table\":", p);
    p = put_decimal(entry.table, p);
    p = put_literal(",\"key\":", p);
  } else {
    p = p_first ? put_literal("\n{\"key\": ", p) : put_literal(",\n{\"key\": ", p);
    p_first = false;
  }
  p = put_decimal(entry.key, p);
  p = p_records.put_members(entry, p);
  p = p_lines ? put_literal("}\n", p) : put_literal("}", p);
  p_out->claim(p);
}

void JsonParts::raw_entry(const s_entry_view& entry) {
  if (p_lines) {
    put_raw_line(entry, p_out);
    return;
  }
  p_out->put(",\n");
  put_raw_object(entry, p_out);
}

}  // namespace

std::unique_ptr<DumpFormat> make_json_format(const s_input& input, DumpOutput* out) {
  return std::unique_ptr<DumpFormat>(new JsonFormat(input, out));
}

std::unique_ptr<DumpFormat> make_jsonl_format(DumpOutput* out) {
  return std::unique_ptr<DumpFormat>(new JsonLinesFormat(out));
}

std::unique_ptr<PartFormat> make_json_parts(const s_text_table* table, bool lines) {
  return std::unique_ptr<PartFormat>(new (std::nothrow) JsonParts(table, lines));
}
