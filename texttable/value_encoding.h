// The bytes a value's text takes in a record, by the field's type.
#ifndef TABTOOLS_TEXTTABLE_VALUE_ENCODING_H_
#define TABTOOLS_TEXTTABLE_VALUE_ENCODING_H_

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "texttable/schema.h"
#include "texttable/splitter.h"

// Powers of ten that a double holds exactly.
inline constexpr double exact_power_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// With wider intermediate precision one operation would round twice.
inline constexpr bool exact_double_operations = FLT_EVAL_METHOD == 0;

// Reads a decimal integer as strtol with base 10 on a 32-bit long would:
// leading white space, an optional sign, digits up to the first non-digit;
// no digits give 0; values outside the 32-bit range clamp to its limits.
std::int32_t text_to_long(const char* str);

// Reads a number by the strtod rules in double precision, bit for bit as
// std::strtod(str, nullptr) in the C locale: hexadecimal, "inf" and "nan"
// included; a text without a number gives 0.
double text_to_double(const char* str);

// text_to_double rounded to the nearest single-precision value.
float text_to_float(const char* str);

// text_to_long before clamping, the magnitude held just past the 32-bit
// limits. *stop is where reading stopped, after any white space, sign and
// digits; *digits tells whether there was a digit. Inline: the converter
// reads most of its values with it.
inline std::int64_t read_long(const char* str, const char** stop, bool* digits) {
  const char* p = skip_spaces(str);
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* first = p;
  while (*p == '0') ++p;
  // Wraps past 19 significant digits; those are past both limits anyway.
  const char* significant = p;
  std::uint64_t magnitude = 0;
  for (; is_digit(*p); ++p) magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
  // Held just past both limits, so that clamping gives each limit.
  constexpr std::uint64_t past_limit = std::uint64_t{1} << 31 | 1;
  if (p - significant > 18 || magnitude > past_limit) magnitude = past_limit;
  *stop = p;
  *digits = p != first;
  const auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

inline std::int32_t clamp_long(std::int64_t value) {
  constexpr std::int64_t low = -(std::int64_t{1} << 31);
  constexpr std::int64_t high = (std::int64_t{1} << 31) - 1;
  return static_cast<std::int32_t>(value < low ? low : value > high ? high : value);
}

// text_to_double with strtod's end pointer in *stop (str itself when there
// is no number). *plain is true when the text was read as a plain decimal,
// so that only white space, sign, digits, '.', 'e' and 'E' were read.
double read_double(const char* str, const char** stop, bool* plain);

// The most common FLOAT value, read inline: white space, a sign, digits
// with an optional fraction, 15 digits at most and one at least, then ';'.
// Returns that ';' with read_double's value in *value, or nullptr for any
// other text. The digits and the power of ten are exact in a double, so
// one division rounds as read_double does.
inline const char* read_short_double(const char* str, double* value) {
  constexpr std::ptrdiff_t max_digits = 15;
  const char* p = skip_spaces(str);
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* first = p;
  std::uint64_t mantissa = 0;
  for (; is_digit(*p); ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  std::ptrdiff_t digits = p - first;
  std::ptrdiff_t places = 0;
  if (*p == '.') {
    const char* fraction = ++p;
    for (; is_digit(*p); ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    places = p - fraction;
    digits += places;
  }
  if (!exact_double_operations || digits == 0 || digits > max_digits || *p != ';') return nullptr;
  const double whole = static_cast<double>(mantissa);
  const double read = places == 0 ? whole : whole / exact_power_of_ten[places];
  *value = negative ? -read : read;
  return p;
}

// The bits a FLOAT field stores for value.
inline std::uint32_t float_field_bits(float value) {
  static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559,
                "FLOAT fields are IEEE 754 single precision");
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Writes the bytes of one value of field to out (field_width(field) bytes):
// integers their low bits little-endian, FLOAT IEEE single, STRING padded
// with zero bytes or cut, and always zero-terminated. Constant substitution
// is not done here.
void encode_value(const s_field& field, const char* text, unsigned char* out);

// The first constant in definition order whose name occurs in text, or
// nullptr (the substring rule of the converter).
const s_constr* find_constant(const s_schema& schema, const char* text);

#endif  // TABTOOLS_TEXTTABLE_VALUE_ENCODING_H_
