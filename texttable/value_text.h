// The reverse of the value encodings: the text a field's bytes came from.
#ifndef TABTOOLS_TEXTTABLE_VALUE_TEXT_H_
#define TABTOOLS_TEXTTABLE_VALUE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "texttable/schema.h"

// Why no text of a data line converts back into a value's bytes.
enum class e_value_loss {
  none,
  string_empty,         // the zero byte comes first; a data line has no empty value
  string_semicolon,     // the text holds ';', which would split it
  string_line_end,      // the text holds a line feed, which would end its line
  string_after_zero,    // bytes other than zero follow the zero byte
  string_unterminated,  // the last byte is not zero
  nan_payload           // a NaN that no text reads back into
};

// Appends to text the text of the value at bytes (field_width(field) bytes)
// that the converter, without constants, encodes into the same bytes:
// integers in decimal (the signed reading where the unsigned one would pass
// the converter's 32-bit range), FLOAT as the shortest such text ("inf",
// "nan" and "nan(0x...)" included), STRING its text up to the zero byte.
// Returns none, or why no text does it; text then holds the closest one
// (a STRING's text up to its zero byte, a NaN as "nan").
e_value_loss value_text(const s_field& field, const unsigned char* bytes, std::string* text);

// The number value_text prints for an integer field (any type but FLOAT
// and STRING).
long long integer_value(const s_field& field, const unsigned char* bytes);

// The number a field holds as its type reads it (any type but FLOAT and
// STRING): BYTE, WORD and DWORD unsigned, TINY, SHORT and INT signed. This
// is what a data cell shows; value_text keeps the converter's reading.
inline long long typed_integer(const s_field& field, const unsigned char* bytes) {
  const std::uint32_t low = bytes[0];
  switch (field.type) {
    case type_byte: return low;
    case type_tiny: return static_cast<std::int8_t>(low);
    case type_word: return low | std::uint32_t{bytes[1]} << 8;
    case type_short: return static_cast<std::int16_t>(low | std::uint32_t{bytes[1]} << 8);
    default: break;
  }
  const std::uint32_t bits = low | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                             std::uint32_t{bytes[3]} << 24;
  if (field.type == type_dword) return bits;
  return static_cast<std::int32_t>(bits);
}

// Appends to text a data cell's text of the value at bytes, one that keeps
// every byte it holds: an integer as typed_integer; a FLOAT as value_text
// gives it, a NaN without such a text as "nan:0x" and its 32 bits in upper
// case hex; a STRING as its bytes up to the last one that is not zero.
void cell_text(const s_field& field, const unsigned char* bytes, std::string* text);

// Appends to out the JSON string of any size bytes at text: UTF-8 as it is,
// '"', '\\' and control characters escaped, and each byte that is not part
// of well-formed UTF-8 as the lone surrogate U+DC00 plus the byte (as
// Python's "surrogateescape" reads it back), so every byte can be recovered.
void append_json_string(const char* text, std::size_t size, std::string* out);

// Appends to out a data cell as a JSON value: an integer or a finite FLOAT
// as a number ("-0.0" for -0, so that the sign stays), anything else as a
// string. cell is cell_text's text of a field of that type.
void append_json_value(const s_field& field, const std::string& cell, std::string* out);

// Appends to out a CSV cell (RFC 4180): the text as it is, or in quotes,
// its quotes doubled, when it holds a comma, a quote or a line end.
void append_csv_cell(const char* text, std::size_t size, std::string* out);

// What a loss means, for a message: "holds ';'" and so on.
const char* loss_reason(e_value_loss loss);

// The single-precision value whose bits are given, and back.
float float_from_bits(std::uint32_t bits);
std::uint32_t float_to_bits(float value);

#endif  // TABTOOLS_TEXTTABLE_VALUE_TEXT_H_
