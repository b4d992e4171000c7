// CSV (RFC 4180): a header row, then one row per entry, per block.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "tabdump/formats.h"
#include "texttable/value_text.h"
#include "texttable/word_scan.h"

namespace {

#if defined(__SSE2__)
// The STRING fields read sixteen bytes at a time, with one bit per byte in
// 64 bits.
constexpr std::size_t masked_field_min = 16;
constexpr std::size_t masked_field_max = 64;

// One bit per byte of chunk that makes a cell quoted.
unsigned special_bits(__m128i chunk) {
  const __m128i special = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(',')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"'))),
      _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
unsigned special_bits(const char* text) {
  return special_bits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)));
}

// The bits of the first count bytes (at most 64).
std::uint64_t low_bytes(std::size_t count) { return count == 0 ? 0 : ~std::uint64_t{0} >> (64 - count); }

// put_text_bytes for a field of masked_field_min to masked_field_max
// bytes, copied sixteen at a time, the last ones ending with the field
// (they may overlap), and whether a byte of its text makes the cell
// quoted. Bit i of the masks stands for byte i: the text ends past the
// highest byte that is not zero.
char* put_short_text(const byte* bytes, std::size_t width, char* out, bool* special) {
  std::uint64_t zeros = 0;
  std::uint64_t specials = 0;
  for (std::size_t i = 0;; i += 16) {
    const std::size_t at = i + 16 <= width ? i : width - 16;
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), chunk);
    zeros |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_setzero_si128())))} << at;
    specials |= std::uint64_t{special_bits(chunk)} << at;
    if (at + 16 >= width) break;
  }
  const std::uint64_t nonzero = ~zeros & low_bytes(width);
  const std::size_t length = nonzero == 0 ? 0 : 64 - static_cast<std::size_t>(__builtin_clzll(nonzero));
  *special = (specials & low_bytes(length)) != 0;
  return out + length;
}
#else
// Whether some byte of word is one that makes a cell quoted.
bool holds_special(std::uint64_t word) {
  return holds_byte(word, ',') || holds_byte(word, '"') || holds_byte(word, '\r') ||
         holds_byte(word, '\n');
}
#endif

// "table,[source,]key,length,hex": an entry without its text table.
void put_raw_row(const s_entry_view& entry, bool archive, DumpOutput* out) {
  out->put_number(entry.table);
  if (archive) {
    out->put(',');
    out->put_number(entry.source);
  }
  out->put(',');
  out->put_number(entry.key);
  out->put(',');
  out->put_number(entry.length);
  out->put(',');
  put_hex(out, entry.data, entry.length, false);
  out->put("\r\n");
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

 private:
  bool p_archive;
  bool p_raw_header = false;
};

void CsvFormat::raw_entry(const s_entry_view& entry) {
  if (!p_raw_header) {
    p_out->put(p_archive ? "table,source,key,length,hex\r\n" : "table,key,length,hex\r\n");
    p_raw_header = true;
  }
  put_raw_row(entry, p_archive, p_out);
}

void CsvFormat::begin_records(const s_text_table& table) {
  std::string header = "table,key";
  for (const std::string& name : table.names) {
    header += ',';
    append_csv_cell(name.data(), name.size(), &header);
  }
  header += "\r\n";
  p_out->put(header);
}

// The rows of a part: a record's row is written in place at the end of
// the part's text, in room for the longest row.
class CsvParts : public PartFormat {
 public:
  CsvParts(const s_input& input, const s_text_table* table);

  void record(const s_entry_view& entry) override;
  void raw_entry(const s_entry_view& entry) override { put_raw_row(entry, p_archive, p_out); }

 private:
  char* put_quoted(char* cell, const char* end);
  static char* put_text_cell(const byte* bytes, std::size_t width, char* out, bool* special);
  static char* put_record_key(const s_entry_view& entry, char* p);
  static bool needs_quotes(const char* text, std::size_t size);

  bool p_archive;
  const s_schema* p_schema = nullptr;
  std::uint32_t p_width[max_fields] = {};
  std::string p_cell;
  std::size_t p_longest = 0;
};

CsvParts::CsvParts(const s_input& input, const s_text_table* table)
    : p_archive(input.kind == e_file_kind::archive) {
  if (table == nullptr) return;
  p_schema = &table->schema;
  // Table and key, then per field its comma and its cell, quoted at worst.
  p_longest = 3 + 1 + 10 + 2;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    p_width[i] = field_width(p_schema->field[i]);
    p_longest += 1 + 2 * max_cell_bytes(p_schema->field[i]) + 2;
  }
}

// put_exact_cell's text of a STRING of width bytes, and in *special
// whether it needs quotes. A STRING's cell is its bytes, looked at where
// they were read rather than where their words were just stored.
char* CsvParts::put_text_cell(const byte* bytes, std::size_t width, char* out, bool* special) {
#if defined(__SSE2__)
  if (width >= masked_field_min && width <= masked_field_max) {
    return put_short_text(bytes, width, out, special);
  }
#endif
  char* const end = put_text_bytes(bytes, width, out);
  *special = needs_quotes(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - out));
  return end;
}

bool CsvParts::needs_quotes(const char* text, std::size_t size) {
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) {
      const char c = text[i];
      if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
  }
#if defined(__SSE2__)
  // Sixteen bytes at a time, the last ones ending with the text (they may
  // overlap); a text of 8 to 15 bytes is read as 16, the bytes past it
  // (within the eight readable past an entry's bytes) not counted.
  if (size < 16) return (special_bits(text) & ((1u << size) - 1)) != 0;
  for (std::size_t i = 0; i + 16 < size; i += 16) {
    if (special_bits(text + i) != 0) return true;
  }
  return special_bits(text + size - 16) != 0;
#else
  // Whole words, the last one ending with the text (it may overlap).
  for (std::size_t i = 0; i + 8 < size; i += 8) {
    if (holds_special(load_word(text + i))) return true;
  }
  return holds_special(load_word(text + size - 8));
#endif
}

void CsvParts::record(const s_entry_view& entry) {
  char* const line = p_out->room(p_longest);
  char* p = put_record_key(entry, line);
  const byte* bytes = entry.data;
  for (int i = 0; i < p_schema->nb_field; ++i) {
    const s_field& field = p_schema->field[i];
    *p++ = ',';
    char* const cell = p;
    if (field.type == type_string) {
      bool special = false;
      p = put_text_cell(bytes, p_width[i], cell, &special);
      if (special) p = put_quoted(cell, p);
    } else {
      p = put_exact_cell(field, p_width[i], bytes, cell, &p_cell);
    }
    bytes += p_width[i];
  }
  *p++ = '\r';
  *p++ = '\n';
  p_out->claim(p);
}

// The cell [cell, end) again in quotes, its quotes doubled; returns its end.
char* CsvParts::put_quoted(char* cell, const char* end) {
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

char* CsvParts::put_record_key(const s_entry_view& entry, char* p) {
  p = put_decimal(entry.table, p);
  *p++ = ',';
  return put_decimal(entry.key, p);
}

}  // namespace

std::unique_ptr<DumpFormat> make_csv_format(const s_input& input, DumpOutput* out) {
  return std::unique_ptr<DumpFormat>(new CsvFormat(input, out));
}

std::unique_ptr<PartFormat> make_csv_parts(const s_input& input, const s_text_table* table) {
  return std::unique_ptr<PartFormat>(new (std::nothrow) CsvParts(input, table));
}
