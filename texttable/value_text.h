// The reverse of the value encodings: the text a field's bytes came from.
#ifndef TABTOOLS_TEXTTABLE_VALUE_TEXT_H_
#define TABTOOLS_TEXTTABLE_VALUE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// What value_text returns for the value at bytes, without making its
// text: only a STRING or a NaN can lose.
e_value_loss value_loss(const s_field& field, const unsigned char* bytes);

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

// The number value_text prints for an integer field (any type but FLOAT
// and STRING): the type's reading, but a DWORD past the 32-bit signed range
// goes back as its negative twin, which the converter reads into the same
// bits.
inline long long integer_value(const s_field& field, const unsigned char* bytes) {
  const long long typed = typed_integer(field, bytes);
  if (field.type != type_dword) return typed;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(typed));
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
// The same written at out, which has max_json_string_bytes(size) bytes of
// room; returns its end.
char* put_json_string(const char* text, std::size_t size, char* out);
// Each byte at most as "\udcXX", and the quotes.
constexpr std::size_t max_json_string_bytes(std::size_t size) { return 6 * size + 2; }

// Appends to out a data cell as a JSON value: an integer or a finite FLOAT
// as a number ("-0.0" for -0, so that the sign stays), anything else as a
// string. cell is cell_text's text of a field of that type.
void append_json_value(const s_field& field, const std::string& cell, std::string* out);
// The same for the cell of size bytes at cell.
void append_json_value(const s_field& field, const char* cell, std::size_t size, std::string* out);
// The same written at out, which has max_json_value_bytes(size) bytes of
// room; returns its end.
char* put_json_value(const s_field& field, const char* cell, std::size_t size, char* out);
constexpr std::size_t max_json_value_bytes(std::size_t size) { return max_json_string_bytes(size) + 2; }

// Appends to out the JSON value of the field at bytes: cell_text's text,
// as append_json_value gives it.
void append_json_cell(const s_field& field, const unsigned char* bytes, std::string* out);

// Appends to out a CSV cell (RFC 4180): the text as it is, or in quotes,
// its quotes doubled, when it holds a comma, a quote or a line end.
void append_csv_cell(const char* text, std::size_t size, std::string* out);

// What a loss means, for a message: "holds ';'" and so on.
const char* loss_reason(e_value_loss loss);

// Digit pairs "00" to "99", for writing decimals two digits at a time.
struct s_digit_pairs {
  char text[200];
  constexpr s_digit_pairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
inline constexpr s_digit_pairs digit_pairs{};

// The number of decimal digits of value.
inline int decimal_length(std::uint32_t value) {
  int length = 1;
  for (; value >= 10000; value /= 10000) length += 4;
  if (value >= 1000) return length + 3;
  if (value >= 100) return length + 2;
  return value >= 10 ? length + 1 : length;
}

// Two digits of pair (below 100) at out; returns their end.
inline char* put_digit_pair(std::uint32_t pair, char* out) {
  std::memcpy(out, &digit_pairs.text[2 * pair], 2);
  return out + 2;
}
// value, below 10,000, in decimal at out; returns its end.
inline char* put_short_decimal(std::uint32_t value, char* out) {
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  if (value < 100) return put_digit_pair(value, out);
  if (value < 1000) {
    *out = static_cast<char>('0' + value / 100);
    return put_digit_pair(value % 100, out + 1);
  }
  return put_digit_pair(value % 100, put_digit_pair(value / 100, out));
}
// value, below 10,000, as four digits.
inline char* put_four_digits(std::uint32_t value, char* out) {
  return put_digit_pair(value % 100, put_digit_pair(value / 100, out));
}
// Writes value in decimal at out; returns its end. Groups of four digits
// are made apart, so that their divisions do not wait for each other.
inline char* put_decimal(std::uint32_t value, char* out) {
  if (value < 10000) return put_short_decimal(value, out);
  if (value < 100000000) return put_four_digits(value % 10000, put_short_decimal(value / 10000, out));
  const std::uint32_t low = value % 100000000;
  out = put_short_decimal(value / 100000000, out);
  return put_four_digits(low % 10000, put_four_digits(low / 10000, out));
}
// Signed, as std::to_chars writes it.
inline char* put_signed_decimal(long long value, char* out) {
  if (value < 0) *out++ = '-';
  const std::uint32_t magnitude =
      static_cast<std::uint32_t>(value < 0 ? 0 - static_cast<unsigned long long>(value) : value);
  return put_decimal(magnitude, out);
}

// The room put_quick_float may write in.
constexpr std::size_t quick_float_bytes = 32;
// Writes at out the text std::to_chars gives the float of bits, the
// shortest, when it is a plain decimal of at most 15 digits that
// read_short_double reads back, before ';', into the same bits; returns
// its end. nullptr for the others (out then holds anything): those rare
// values, NaNs and infinities go the long way.
char* put_quick_float(std::uint32_t bits, char* out);

// The single-precision value whose bits are given, and back.
float float_from_bits(std::uint32_t bits);
std::uint32_t float_to_bits(float value);

#endif  // TABTOOLS_TEXTTABLE_VALUE_TEXT_H_
