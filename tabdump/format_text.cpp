// Text format: a text table per decoded table; hex lines for the rest.
#include <cstring>
#include <string>

#include "tabdump/formats.h"
#include "tabdump/messages.h"
#include "texttable/value_text.h"

namespace {

// "Table 4 source 1 key 0 length 33: 1C 04 ..." (no source for a table
// file). As a field line the converter rejects it, so hex lines before a
// text table keep it from converting.
class TextFormat : public DumpFormat {
 public:
  TextFormat(const s_input& input, bool one_record, DumpOutput* out)
      : DumpFormat(out), p_archive(input.kind == e_file_kind::archive), p_one_record(one_record) {}

  void begin_table(byte tableID) override {
    DumpFormat::begin_table(tableID);
    p_nb_checked = 0;
    p_keys_reported = false;
  }
  void raw_entry(const s_entry_view& entry) override;
  bool checks_records() const override { return true; }
  void check_record(const s_text_table& table, const s_entry_view& entry) override;
  void begin_records(const s_text_table& table) override;
  void record(const s_entry_view& entry) override;
  void end_records() override { p_out->put("<ENDDATA>\n"); }

 private:
  void report_loss(const s_entry_view& entry, int index, const char* reason);
  void check_key(const s_entry_view& entry);
  bool carries_line_end(const std::string& value, int index) const;

  bool p_archive;
  bool p_one_record;  // a record picked by its key: its key is no gap
  const s_schema* p_schema = nullptr;
  bool p_first_line = false;
  dword p_nb_checked = 0;
  bool p_keys_reported = false;
  std::string p_line;
};

void TextFormat::raw_entry(const s_entry_view& entry) {
  p_out->put("Table ");
  p_out->put_number(entry.table);
  if (p_archive) {
    p_out->put(" source ");
    p_out->put_number(entry.source);
  }
  p_out->put(" key ");
  p_out->put_number(entry.key);
  p_out->put(" length ");
  p_out->put_number(entry.length);
  p_out->put(':');
  if (entry.length > 0) p_out->put(' ');
  put_hex(p_out, entry.data, entry.length, true);
  p_out->put('\n');
}

void TextFormat::report_loss(const s_entry_view& entry, int index, const char* reason) {
  const std::string declaration = field_declaration(p_schema->field[index]);
  p_out->message(msg::no_text,
                 entry.table, entry.key, index, declaration.c_str(), reason);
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

// A data line that begins with "<ENDDATA>" would end the data section.
void TextFormat::check_record(const s_text_table& table, const s_entry_view& entry) {
  p_schema = &table.schema;
  check_key(entry);
  const byte* bytes = entry.data;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    const s_field& field = p_schema->field[i];
    p_line.clear();
    e_value_loss loss = value_text(field, bytes, &p_line);
    if (loss == e_value_loss::string_line_end && carries_line_end(p_line, i)) {
      loss = e_value_loss::none;
    }
    if (loss != e_value_loss::none) {
      report_loss(entry, i, loss_reason(loss));
    } else if (i == 0 && p_line.compare(0, 9, "<ENDDATA>") == 0) {
      report_loss(entry, i, msg::begins_with_end);
    }
    bytes += field_width(field);
  }
}

// A last value without ';' keeps the line feed of its line, so a last
// STRING whose one line feed ends it converts back, written that way;
// unless a carriage return before it would be dropped, or the line would
// be blank and skipped.
bool TextFormat::carries_line_end(const std::string& value, int index) const {
  const std::size_t size = value.size();
  if (index != p_schema->nb_field - 1 || size < 2 || value.find('\n') != size - 1) return false;
  if (value[size - 2] == '\r') return false;
  return index > 0 || value.find_first_not_of(" \t\n\v\f\r") != std::string::npos;
}

void TextFormat::begin_records(const s_text_table& table) {
  p_schema = &table.schema;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    p_out->put(field_declaration(p_schema->field[i]));
    p_out->put(';');
  }
  p_out->put("\nTABLEID ");
  p_out->put_number(p_schema->tableID);
  p_out->put("\n<ENDSTRING>\n");
  // The names go back where they were read, as the one comment line.
  p_first_line = !table.named;
  if (!table.named) return;
  p_out->put("//");
  for (const std::string& name : table.names) {
    p_out->put(' ');
    p_out->put(name);
    p_out->put(';');
  }
  p_out->put('\n');
}

// Only the first line after <ENDSTRING> can be a comment; an empty comment
// line before it (or the names line) keeps a first value beginning with
// "//" a value.
void TextFormat::record(const s_entry_view& entry) {
  p_line.clear();
  const byte* bytes = entry.data;
  bool line_ended = false;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    const std::size_t start = p_line.size();
    value_text(p_schema->field[i], bytes, &p_line);
    line_ended = p_line.size() > start && p_line.back() == '\n' &&
                 carries_line_end(p_line.substr(start), i);
    if (!line_ended) p_line += ';';
    bytes += field_width(p_schema->field[i]);
  }
  if (!line_ended) p_line += '\n';
  if (p_first_line && p_line.compare(0, 2, "//") == 0) p_out->put("//\n");
  p_first_line = false;
  p_out->put(p_line);
}

}  // namespace

std::unique_ptr<DumpFormat> make_text_format(const s_input& input, bool one_record, DumpOutput* out) {
  return std::unique_ptr<DumpFormat>(new TextFormat(input, one_record, out));
}
