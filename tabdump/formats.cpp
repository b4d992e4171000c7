// What the formats share: field declarations, hex digits, exact cells.
#include "tabdump/formats.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/little_endian.h"
#include "texttable/value_encoding.h"
#include "texttable/value_text.h"
#include "texttable/word_scan.h"

std::unique_ptr<DumpFormat> make_text_format(const s_input& input, bool one_record, DumpOutput* out);
std::unique_ptr<DumpFormat> make_csv_format(const s_input& input, DumpOutput* out);
std::unique_ptr<DumpFormat> make_json_format(const s_input& input, DumpOutput* out);
std::unique_ptr<DumpFormat> make_jsonl_format(DumpOutput* out);
std::unique_ptr<PartFormat> make_text_parts(const s_input& input, const s_text_table* table);
std::unique_ptr<PartFormat> make_csv_parts(const s_input& input, const s_text_table* table);
std::unique_ptr<PartFormat> make_json_parts(const s_text_table* table, bool lines);

std::unique_ptr<DumpFormat> make_format(const s_dump_options& options, const s_input& input,
                                        DumpOutput* out) {
  const e_dump_format format = options.format;
  switch (format) {
    case e_dump_format::csv: return make_csv_format(input, out);
    case e_dump_format::json: return make_json_format(input, out);
    case e_dump_format::jsonl: return make_jsonl_format(out);
    case e_dump_format::text:
    case e_dump_format::hex: break;
  }
  // Hex is the text format without text tables.
  return make_text_format(input, options.key >= 0, out);
}

std::unique_ptr<PartFormat> make_part_format(const s_dump_options& options, const s_input& input,
                                             const s_text_table* table) {
  switch (options.format) {
    case e_dump_format::csv: return make_csv_parts(input, table);
    case e_dump_format::json: return make_json_parts(table, false);
    case e_dump_format::jsonl: return make_json_parts(table, true);
    case e_dump_format::text:
    case e_dump_format::hex: break;
  }
  return make_text_parts(input, table);
}

std::string field_declaration(const s_field& field) {
  std::string text = type_keyword[field.type];
  if (field.type == type_string) text += " " + std::to_string(field.size);
  return text;
}

namespace {

// Each byte's two digits and a space, and one more byte, so that a byte's
// text goes in one four-byte store.
struct s_hex_pairs {
  char text[256][4];
  constexpr s_hex_pairs() : text() {
    constexpr char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) {
      text[i][0] = digits[i >> 4];
      text[i][1] = digits[i & 15];
      text[i][2] = ' ';
      text[i][3] = ' ';
    }
  }
};
constexpr s_hex_pairs hex_pairs{};

}  // namespace

char* put_hex_bytes(const byte* data, std::size_t length, bool spaced, char* out) {
  if (length == 0) return out;
  if (!spaced) {
    for (std::size_t i = 0; i < length; ++i, out += 2) std::memcpy(out, hex_pairs.text[data[i]], 2);
    return out;
  }
  for (std::size_t i = 0; i < length; ++i, out += 3) std::memcpy(out, hex_pairs.text[data[i]], 4);
  // The last space is cut off.
  return out - 1;
}

void put_hex(DumpOutput* out, const byte* data, word length, bool spaced) {
  out->claim(put_hex_bytes(data, length, spaced, out->room(3 * std::size_t{length} + 1)));
}

std::size_t max_cell_bytes(const s_field& field) {
  // A FLOAT at most as "%.17g" or a NaN's text; an integer as -2147483648.
  // Texts are copied a word at a time, up to seven bytes past their end.
  constexpr std::size_t number_bytes = 32;
  return field.type == type_string ? field_width(field) + 8 : number_bytes;
}

// Most FLOATs read back from their shortest text by the converter's quick
// path, which needs the ';' a data line puts after them; the others, and
// NaNs, take cell_text's way.
char* put_float_cell(const s_field& field, const byte* bytes, char* out, std::string* spare,
                     bool cell) {
  const std::uint32_t bits = get_u32(bytes);
  if (char* end = put_quick_float(bits, out)) return end;
  const float value = float_from_bits(bits);
  if (std::isfinite(value)) {
    char* end = std::to_chars(out, out + max_cell_bytes(field) - 1, value).ptr;
    *end = ';';
    double read = 0;
    if (read_short_double(out, &read) == end && float_to_bits(static_cast<float>(read)) == bits) {
      return end;
    }
  }
  spare->clear();
  if (cell) {
    cell_text(field, bytes, spare);
  } else {
    value_text(field, bytes, spare);
  }
  std::memcpy(out, spare->data(), spare->size());
  return out + spare->size();
}

