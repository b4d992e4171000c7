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
// text table keep it from converting.
void put_raw_line(const s_entry_view& entry, bool archive, DumpOutput* out) {
  out->put("Table ");
  out->put_number(entry.table);
  if (archive) {
    out->put(" source ");
    out->put_number(entry.source);
  }
  out->put(" key ");
  out->put_number(entry.key);
  out->put(" length ");
  out->put_number(entry.length);
  out->put(':');
  if (entry.length > 0) out->put(' ');
  put_hex(out, entry.data, entry.length, true);
  out->put('\n');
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
      : DumpFormat(out), p_archive(input.kind == e_file_kind::archive), p_one_record(one_record) {}

  void begin_table(byte tableID) override {
    DumpFormat::begin_table(tableID);
    p_nb_checked = 0;
    p_keys_reported = false;
  }
  void raw_entry(const s_entry_view& entry) override { put_raw_line(entry, p_archive, p_out); }
  bool checks_records() const override { return true; }
  void check_record(const s_text_table& table, const s_entry_view& entry) override;
  void begin_records(const s_text_table& table) override;
  void end_records() override { p_out->put("<ENDDATA>\n"); }

 private:
  void report_loss(const s_entry_view& entry, int index, const char* reason);
  void check_key(const s_entry_view& entry);

  bool p_archive;
  bool p_one_record;  // a record picked by its key: its key is no gap
  const s_schema* p_schema = nullptr;
  dword p_nb_checked = 0;
  bool p_keys_reported = false;
};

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
// Only a STRING's text can: a number's begins with a digit, a sign or "inf"
// or "nan".
void TextFormat::check_record(const s_text_table& table, const s_entry_view& entry) {
  static const char end_line[] = "<ENDDATA>";
  p_schema = &table.schema;
  check_key(entry);
  const byte* bytes = entry.data;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    const s_field& field = p_schema->field[i];
    const std::size_t width = field_width(field);
    e_value_loss loss = value_loss(field, bytes);
    const char* text = reinterpret_cast<const char*>(bytes);
    const std::size_t length = field.type == type_string ? ::strnlen(text, width) : 0;
    if (loss == e_value_loss::string_line_end && carries_line_end(*p_schema, text, length, i)) {
      loss = e_value_loss::none;
    }
    if (loss != e_value_loss::none) {
      report_loss(entry, i, loss_reason(loss));
    } else if (i == 0 && length >= sizeof end_line - 1 &&
               std::memcmp(text, end_line, sizeof end_line - 1) == 0) {
      report_loss(entry, i, msg::begins_with_end);
    }
    bytes += width;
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

// A part's data lines, or its hex lines. A data line is written in the
// line buffer, sized for the longest line, and goes out in one piece.
class TextParts : public PartFormat {
 public:
  TextParts(const s_input& input, const s_text_table* table);

  void record(const s_entry_view& entry) override;
  void raw_entry(const s_entry_view& entry) override { put_raw_line(entry, p_archive, p_out); }

 private:
  bool p_archive;
  const s_schema* p_schema = nullptr;
  bool p_named = false;
  std::vector<char> p_line;
  std::string p_spare;
};

TextParts::TextParts(const s_input& input, const s_text_table* table)
    : p_archive(input.kind == e_file_kind::archive) {
  if (table == nullptr) return;
  p_schema = &table->schema;
  p_named = table->named;
  std::size_t longest = 1;
  for (int i = 0; i < p_schema->nb_field; ++i) longest += max_cell_bytes(p_schema->field[i]) + 1;
  p_line.resize(longest);
}

// Only the first line after <ENDSTRING> can be a comment; an empty comment
// line before it (or the names line) keeps a first value beginning with
// "//" a value.
void TextParts::record(const s_entry_view& entry) {
  char* const line = p_line.data();
  char* p = line;
  const byte* bytes = entry.data;
  bool line_ended = false;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    const s_field& field = p_schema->field[i];
    char* const start = p;
    p = put_value_text(field, bytes, p, &p_spare);
    line_ended = p > start && p[-1] == '\n' &&
                 carries_line_end(*p_schema, start, static_cast<std::size_t>(p - start), i);
    if (!line_ended) *p++ = ';';
    bytes += field_width(field);
  }
  if (!line_ended) *p++ = '\n';
  if (p_first && !p_named && p - line >= 2 && line[0] == '/' && line[1] == '/') p_out->put("//\n");
  p_first = false;
  p_out->put(line, static_cast<std::size_t>(p - line));
}

}  // namespace

std::unique_ptr<DumpFormat> make_text_format(const s_input& input, bool one_record, DumpOutput* out) {
  return std::unique_ptr<DumpFormat>(new TextFormat(input, one_record, out));
}

std::unique_ptr<PartFormat> make_text_parts(const s_input& input, const s_text_table* table) {
  return std::unique_ptr<PartFormat>(new (std::nothrow) TextParts(input, table));
}
