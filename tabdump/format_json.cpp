// JSON: one document holding every table, its records and its raw entries;
// JSON Lines: one object per record or entry.
#include <cstring>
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
      out->put(p_members[i]);
      p_cell.clear();
      cell_text(field, bytes, &p_cell);
      append_json_value(field, p_cell, out->block());
      bytes += field_width(field);
    }
  }

 private:
  const s_schema* p_schema = nullptr;
  std::vector<std::string> p_members;
  std::string p_cell;
};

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
  const s_input& p_input;
  JsonRecords p_records;
  bool p_first_table = true;
  bool p_first_item = true;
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
  p_out->put("{\"key\": ");
  p_out->put_number(entry.key);
  p_out->put(", \"length\": ");
  p_out->put_number(entry.length);
  p_out->put(", \"hex\": \"");
  put_hex(p_out, entry.data, entry.length, false);
  p_out->put("\"}");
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
  p_records.begin(table, ", ", ": ");
  p_first_item = true;
}

void JsonFormat::record(const s_entry_view& entry) {
  p_out->put(p_first_item ? "\n{\"key\": " : ",\n{\"key\": ");
  p_first_item = false;
  p_out->put_number(entry.key);
  p_records.put_members(entry, p_out);
  p_out->put('}');
}

void JsonFormat::end_table() {
  if (p_in_entries) p_out->put("\n]");
  p_in_entries = false;
  p_out->put('}');
}

// {"table":4,"key":0,"level":28,...} per record; an entry without a text
// table as {"table":4,"key":0,"length":5,"hex":"..."}.
class JsonLinesFormat : public DumpFormat {
 public:
  explicit JsonLinesFormat(DumpOutput* out) : DumpFormat(out) {}

  void raw_entry(const s_entry_view& entry) override;
  void begin_records(const s_text_table& table) override { p_records.begin(table, ",", ":"); }
  void record(const s_entry_view& entry) override;
  std::unique_ptr<DumpFormat> records_copy(DumpOutput* out) const override {
    return std::unique_ptr<DumpFormat>(new JsonLinesFormat(*this, out));
  }

 private:
  JsonLinesFormat(const JsonLinesFormat& other, DumpOutput* out)
      : DumpFormat(out), p_records(other.p_records) {}
  void put_key(const s_entry_view& entry);

  JsonRecords p_records;
};

void JsonLinesFormat::put_key(const s_entry_view& entry) {
  p_out->put("{\"table\":");
  p_out->put_number(entry.table);
  p_out->put(",\"key\":");
  p_out->put_number(entry.key);
}

void JsonLinesFormat::raw_entry(const s_entry_view& entry) {
  put_key(entry);
  p_out->put(",\"length\":");
  p_out->put_number(entry.length);
  p_out->put(",\"hex\":\"");
  put_hex(p_out, entry.data, entry.length, false);
  p_out->put("\"}\n");
}

void JsonLinesFormat::record(const s_entry_view& entry) {
  put_key(entry);
  p_records.put_members(entry, p_out);
  p_out->put("}\n");
}

}  // namespace

std::unique_ptr<DumpFormat> make_json_format(const s_input& input, DumpOutput* out) {
  return std::unique_ptr<DumpFormat>(new JsonFormat(input, out));
}

std::unique_ptr<DumpFormat> make_jsonl_format(DumpOutput* out) {
  return std::unique_ptr<DumpFormat>(new JsonLinesFormat(out));
}
