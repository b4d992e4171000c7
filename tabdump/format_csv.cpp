// CSV (RFC 4180): a header row, then one row per entry, per block.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "tabdump/formats.h"
#include "texttable/value_text.h"
#include "texttable/word_scan.h"

namespace {

// Whether some byte of word is one that makes a cell quoted.
bool holds_special(std::uint64_t word) {
  return holds_byte(word, ',') || holds_byte(word, '"') || holds_byte(word, '\r') ||
         holds_byte(word, '\n');
}

// One table per file: its records under "table,key," and the fields'
// names, or, without a text table, its entries under
// "table,[source,]key,length,hex".
class CsvFormat : public DumpFormat {
 public:
  CsvFormat(const s_input& input, DumpOutput* out)
      : DumpFormat(out), p_archive(input.kind == e_file_kind::archive) {}

  void begin_table(byte tableID) override {
    DumpFormat::begin_table(tableID);
    p_raw_header = false;
  }
  void raw_entry(const s_entry_view& entry) override;
  bool raw_beside_records() const override { return false; }
  void begin_records(const s_text_table& table) override;
  void record(const s_entry_view& entry) override;
  std::unique_ptr<DumpFormat> records_copy(DumpOutput* out) const override {
    return std::unique_ptr<DumpFormat>(new CsvFormat(*this, out));
  }

 private:
  CsvFormat(const CsvFormat& other, DumpOutput* out)
      : DumpFormat(out), p_archive(other.p_archive), p_schema(other.p_schema), p_line(other.p_line) {
    std::copy(other.p_width, other.p_width + max_fields, p_width);
  }

  char* put_quoted(char* cell, const char* end);
  char* put_record_key(const s_entry_view& entry, char* p);
  static bool needs_quotes(const char* text, std::size_t size);
  void put_key(const s_entry_view& entry);

  bool p_archive;
  bool p_raw_header = false;
  const s_schema* p_schema = nullptr;
  std::uint32_t p_width[max_fields] = {};
  std::string p_cell;
  std::vector<char> p_line;
};

bool CsvFormat::needs_quotes(const char* text, std::size_t size) {
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) {
      const char c = text[i];
      if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
  }
  // Whole words, the last one ending with the text (it may overlap).
  for (std::size_t i = 0; i + 8 < size; i += 8) {
    if (holds_special(load_word(text + i))) return true;
  }
  return holds_special(load_word(text + size - 8));
}

void CsvFormat::put_key(const s_entry_view& entry) {
  p_out->put_number(entry.table);
  if (p_archive && p_schema == nullptr) {
    p_out->put(',');
    p_out->put_number(entry.source);
  }
  p_out->put(',');
  p_out->put_number(entry.key);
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
  // Table and key, then per field its comma and its cell, quoted at worst.
  std::size_t longest = 3 + 1 + 10 + 2;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    p_width[i] = field_width(p_schema->field[i]);
    longest += 1 + 2 * max_cell_bytes(p_schema->field[i]) + 2;
  }
  p_line.resize(longest);
  p_out->put("table,key");
  for (const std::string& name : table.names) {
    p_out->put(',');
    append_csv_cell(name.data(), name.size(), p_out->block());
  }
  p_out->put("\r\n");
}

// A record's row is written in the line buffer, sized for the longest
// row, and goes out in one piece.
void CsvFormat::record(const s_entry_view& entry) {
  char* const line = p_line.data();
  char* p = put_record_key(entry, line);
  const byte* bytes = entry.data;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    const s_field& field = p_schema->field[i];
    *p++ = ',';
    char* const cell = p;
    p = put_exact_cell(field, p_width[i], bytes, cell, &p_cell);
    if (field.type == type_string && needs_quotes(cell, static_cast<std::size_t>(p - cell))) {
      p = put_quoted(cell, p);
    }
    bytes += p_width[i];
  }
  *p++ = '\r';
  *p++ = '\n';
  p_out->put(line, static_cast<std::size_t>(p - line));
}

// The cell [cell, end) again in quotes, its quotes doubled; returns its end.
char* CsvFormat::put_quoted(char* cell, const char* end) {
  p_cell.assign(cell, static_cast<std::size_t>(end - cell));
  char* p = cell;
  *p++ = '"';
  for (char c : p_cell) {
    if (c == '"') *p++ = '"';
    *p++ = c;
  }
  *p++ = '"';
  return p;
}

char* CsvFormat::put_record_key(const s_entry_view& entry, char* p) {
  constexpr std::size_t room = 11;
  p = std::to_chars(p, p + room, entry.table).ptr;
  *p++ = ',';
  return std::to_chars(p, p + room, entry.key).ptr;
}

}  // namespace

std::unique_ptr<DumpFormat> make_csv_format(const s_input& input, DumpOutput* out) {
  return std::unique_ptr<DumpFormat>(new CsvFormat(input, out));
}
