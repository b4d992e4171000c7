// JSON: one document holding every table, its records and its raw entries;
// JSON Lines: one object per record or entry.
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
  // Room for the cell of any field but a STRING.
  static constexpr std::size_t number_bytes = 32;

  void begin(const s_text_table& table, const char* before, const char* after) {
    p_schema = &table.schema;
    p_members.clear();
    for (const std::string& name : table.names) {
      std::string member = before;
      append_json_string(name.data(), name.size(), &member);
      p_members.push_back(member + after);
    }
  }
  // The record's members, each with the separator before it.
  void put_members(const s_entry_view& entry, DumpOutput* out) {
    const byte* bytes = entry.data;
    for (int i = 0; i < p_schema->nb_field; ++i) {
      const s_field& field = p_schema->field[i];
      const std::uint32_t width = field_width(field);
      out->put(p_members[i]);
      if (field.type == type_string) {
        // Its cell: the bytes up to the last one that is not zero.
        std::size_t length = width;
        while (length > 0 && bytes[length - 1] == 0) --length;
        append_json_string(reinterpret_cast<const char*>(bytes), length, out->block());
      } else {
        char cell[number_bytes];
        const char* end = put_exact_cell(field, width, bytes, cell, &p_cell);
        append_json_value(field, cell, static_cast<std::size_t>(end - cell), out->block());
      }
      bytes += width;
    }
  }

 private:
  const s_schema* p_schema = nullptr;
  std::vector<std::string> p_members;
  std::string p_cell;
};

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
// a comma before all but the first) and entries, or lines.
class JsonParts : public PartFormat {
 public:
  JsonParts(const s_text_table* table, bool lines) : p_lines(lines) {
    if (table != nullptr) p_records.begin(*table, lines ? "," : ", ", lines ? ":" : ": ");
  }

  void record(const s_entry_view& entry) override;
  void raw_entry(const s_entry_view& entry) override;

 private:
  bool p_lines;
  JsonRecords p_records;
};

void JsonParts::record(const s_entry_view& entry) {
  if (p_lines) {
    put_line_key(entry, p_out);
    p_records.put_members(entry, p_out);
    p_out->put("}\n");
    return;
  }
  p_out->put(p_first ? "\n{\"key\": " : ",\n{\"key\": ");
  p_first = false;
  p_out->put_number(entry.key);
  p_records.put_members(entry, p_out);
  p_out->put('}');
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
