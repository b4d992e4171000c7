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
  append_json_string(text, std::strlen(text), out->block());
}

// What both take from a table: a member for each field, in the form the
// format writes ("\"level\": " or ",\"level\":"), and the cell's text.
class JsonRecords {
 public:
  void begin(const s_text_table& table, const char* before, const char* after) {
    p_schema = &table.schema;
    p_members.clear();
    p_longest = 0;
    for (int i = 0; i < p_schema->nb_field; ++i) {
      std::string member = before;
      append_json_string(table.names[i].data(), table.names[i].size(), &member);
      p_members.push_back(member + after);
      const s_field& field = p_schema->field[i];
      const std::size_t cell = field.type == type_string ? field_width(field) : number_bytes;
      p_longest += p_members.back().size() + max_json_value_bytes(cell);
    }
  }
  // The most bytes put_members writes.
  std::size_t longest() const { return p_longest; }
  // Writes the record's members at out, each with the separator before
  // it; returns their end.
  char* put_members(const s_entry_view& entry, char* out) {
    const byte* bytes = entry.data;
    for (int i = 0; i < p_schema->nb_field; ++i) {
      const s_field& field = p_schema->field[i];
      const std::uint32_t width = field_width(field);
      std::memcpy(out, p_members[i].data(), p_members[i].size());
      out += p_members[i].size();
      if (field.type == type_string) {
        // Its cell: the bytes up to the last one that is not zero.
        std::size_t length = width;
        while (length > 0 && bytes[length - 1] == 0) --length;
        out = put_json_string(reinterpret_cast<const char*>(bytes), length, out);
      } else {
        char cell[number_bytes];
        const char* end = put_exact_cell(field, width, bytes, cell, &p_cell);
        out = put_json_value(field, cell, static_cast<std::size_t>(end - cell), out);
      }
      bytes += width;
    }
    return out;
  }

 private:
  // Room for the cell of any field but a STRING.
  static constexpr std::size_t number_bytes = 32;

  const s_schema* p_schema = nullptr;
  std::vector<std::string> p_members;
  std::size_t p_longest = 0;
  std::string p_cell;
};

// Appends text (without its terminating zero) at out; returns its end.
template <std::size_t size>
char* put_literal(const char (&text)[size], char* out) {
  std::memcpy(out, text, size - 1);
  return out + size - 1;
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
// a comma before all but the first) and entries, or lines. A record goes
// out in one piece from the line buffer, sized for the longest.
class JsonParts : public PartFormat {
 public:
  JsonParts(const s_text_table* table, bool lines) : p_lines(lines) {
    if (table == nullptr) return;
    p_records.begin(*table, lines ? "," : ", ", lines ? ":" : ": ");
    p_line.resize(key_bytes + p_records.longest());
  }

  void record(const s_entry_view& entry) override;
  void raw_entry(const s_entry_view& entry) override;

 private:
  // Room for what comes before the members and after them.
  static constexpr std::size_t key_bytes = 48;

  bool p_lines;
  JsonRecords p_records;
  std::vector<char> p_line;
};

void JsonParts::record(const s_entry_view& entry) {
  constexpr std::size_t room = 11;
  char* const line = p_line.data();
  char* p = line;
  if (p_lines) {
    p = put_literal("{\"table\":", p);
    p = std::to_chars(p, p + room, entry.table).ptr;
    p = put_literal(",\"key\":", p);
  } else {
    p = p_first ? put_literal("\n{\"key\": ", p) : put_literal(",\n{\"key\": ", p);
    p_first = false;
  }
  p = std::to_chars(p, p + room, entry.key).ptr;
  p = p_records.put_members(entry, p);
  p = p_lines ? put_literal("}\n", p) : put_literal("}", p);
  p_out->put(line, static_cast<std::size_t>(p - line));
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
