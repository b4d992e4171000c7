// CSV (RFC 4180): a header row, then one row per entry, per block.
#include <string>

#include "tabdump/formats.h"
#include "texttable/value_text.h"

namespace {

// A table's raw entries and its records form separate blocks, each with a
// header row: "table,key,BYTE,...", or "table,[source,]key,length,hex".
class CsvFormat : public DumpFormat {
 public:
  CsvFormat(const s_input& input, DumpOutput* out)
      : DumpFormat(out), p_archive(input.kind == e_file_kind::archive) {}

  void begin_table(byte tableID) override {
    DumpFormat::begin_table(tableID);
    p_raw_header = false;
  }
  void raw_entry(const s_entry_view& entry) override;
  void begin_records(const s_text_table& table) override;
  void record(const s_entry_view& entry) override;

 private:
  void put_cell(const std::string& text);
  void put_string_cell(const s_field& field, const byte* bytes);
  static bool needs_quotes(const std::string& text);
  static bool needs_quotes(const char* text, std::size_t size);
  void put_key(const s_entry_view& entry);

  bool p_archive;
  bool p_raw_header = false;
  const s_schema* p_schema = nullptr;
  std::uint32_t p_width[max_fields] = {};
  std::string p_cell;
};

bool CsvFormat::needs_quotes(const char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

bool CsvFormat::needs_quotes(const std::string& text) {
  return needs_quotes(text.data(), text.size());
}

// Quoted where the text holds a comma, a quote or a line end; quotes doubled.
void CsvFormat::put_cell(const std::string& text) {
  p_out->put(',');
  if (!needs_quotes(text)) {
    p_out->put(text);
    return;
  }
  p_out->put('"');
  for (char c : text) {
    if (c == '"') p_out->put('"');
    p_out->put(c);
  }
  p_out->put('"');
}

void CsvFormat::put_key(const s_entry_view& entry) {
  p_out->put_number(entry.tag.table());
  if (p_archive && p_schema == nullptr) {
    p_out->put(',');
    p_out->put_number(entry.tag.source());
  }
  p_out->put(',');
  p_out->put_number(entry.tag.key());
}

void CsvFormat::raw_entry(const s_entry_view& entry) {
  p_schema = nullptr;
  if (!p_raw_header) {
    p_out->put(p_archive ? "table,source,key,length,hex\r\n" : "table,key,length,hex\r\n");
    p_raw_header = true;
  }
  put_key(entry);
  p_out->put(',');
  p_out->put_number(entry.length);
  p_out->put(',');
  put_hex(p_out, entry.data, entry.length, false);
  p_out->put("\r\n");
}

void CsvFormat::begin_records(const s_text_table& table) {
  p_schema = &table.schema;
  for (int i = 0; i < p_schema->nb_field; ++i) p_width[i] = field_width(p_schema->field[i]);
  p_out->put("table,key");
  for (int i = 0; i < p_schema->nb_field; ++i) put_cell(field_declaration(p_schema->field[i]));
  p_out->put("\r\n");
}

// Numbers never need quotes, so they go straight into the output block.
void CsvFormat::record(const s_entry_view& entry) {
  put_key(entry);
  const byte* bytes = entry.data;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    const s_field& field = p_schema->field[i];
    p_out->put(',');
    if (field.type == type_string) {
      put_string_cell(field, bytes);
    } else if (field.type == type_float) {
      exact_cell(field, bytes, p_out->block());
    } else {
      p_out->put_number(integer_value(field, bytes));
    }
    bytes += p_width[i];
  }
  p_out->put("\r\n");
}

// Most texts need no quotes and go into the block as they are.
void CsvFormat::put_string_cell(const s_field& field, const byte* bytes) {
  std::string* block = p_out->block();
  const std::size_t start = block->size();
  exact_cell(field, bytes, block);
  if (!needs_quotes(block->data() + start, block->size() - start)) return;
  p_cell.assign(*block, start, std::string::npos);
  block->resize(start - 1);  // the comma, which put_cell writes again
  put_cell(p_cell);
}

}  // namespace

std::unique_ptr<DumpFormat> make_csv_format(const s_input& input, DumpOutput* out) {
  return std::unique_ptr<DumpFormat>(new CsvFormat(input, out));
}
