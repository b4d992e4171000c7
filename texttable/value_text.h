// The reverse of the value encodings: the text a field's bytes came from.
#ifndef TABTOOLS_TEXTTABLE_VALUE_TEXT_H_
#define TABTOOLS_TEXTTABLE_VALUE_TEXT_H_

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

// What a loss means, for a message: "holds ';'" and so on.
const char* loss_reason(e_value_loss loss);

// The single-precision value whose bits are given, and back.
float float_from_bits(std::uint32_t bits);
std::uint32_t float_to_bits(float value);

#endif  // TABTOOLS_TEXTTABLE_VALUE_TEXT_H_
