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

std::string field_declaration(const s_field& field) {
  std::string text = type_keyword[field.type];
  if (field.type == type_string) text += " " + std::to_string(field.size);
  return text;
}

void put_hex(DumpOutput* out, const byte* data, word length, bool spaced) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(std::size_t{length} * 3);
  for (word i = 0; i < length; ++i) {
    if (spaced && i > 0) text += ' ';
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  out->put(text);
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
char* put_float_cell(const s_field& field, const byte* bytes, char* out, std::string* spare) {
  const std::uint32_t bits = get_u32(bytes);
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
  cell_text(field, bytes, spare);
  std::memcpy(out, spare->data(), spare->size());
  return out + spare->size();
}

