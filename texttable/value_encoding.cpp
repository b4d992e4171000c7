// The bytes a value's text takes in a record, by the field's type.
#include "texttable/value_encoding.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "texttable/splitter.h"

namespace {

constexpr int max_exact_power = 22;
constexpr std::uint64_t max_exact_mantissa = std::uint64_t{1} << 53;
constexpr int max_mantissa_digits = 19;
constexpr std::int64_t exponent_cap = 100000;

struct s_decimal {
  bool negative;
  std::uint64_t mantissa;
  std::int64_t exponent;
};

// Reads the digits of a plain decimal number with an optional fraction.
// Returns false when there are none, or more than fit a 64-bit mantissa.
// Leading zeros, before or after the point, take no mantissa digit.
bool read_decimal_digits(const char** cursor, s_decimal* number) {
  const char* p = *cursor;
  const char* start = p;
  while (*p == '0') ++p;
  int digits = 0;
  for (; is_digit(*p); ++p) {
    if (++digits > max_mantissa_digits) return false;
    number->mantissa = number->mantissa * 10 + static_cast<unsigned>(*p - '0');
  }
  bool any = p != start;
  if (*p == '.') {
    ++p;
    const char* fraction = p;
    if (number->mantissa == 0) {
      while (*p == '0') ++p;
    }
    for (; is_digit(*p); ++p) {
      if (++digits > max_mantissa_digits) return false;
      number->mantissa = number->mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
    number->exponent -= p - fraction;
    any = any || p != fraction;
  }
  *cursor = p;
  return any;
}

// An exponent counts only with at least one digit, as strtod takes it.
// Returns false for exponents too large to be worth reading exactly.
bool read_decimal_exponent(const char** cursor, s_decimal* number) {
  const char* p = *cursor;
  if (*p != 'e' && *p != 'E') return true;
  ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (!is_digit(*p)) return true;
  std::int64_t exponent = 0;
  for (; is_digit(*p); ++p) {
    exponent = exponent * 10 + (*p - '0');
    if (exponent > exponent_cap) return false;
  }
  number->exponent += negative ? -exponent : exponent;
  *cursor = p;
  return true;
}

// Decimal texts whose digits and power of ten are both exact in a double
// need one correctly rounded operation, which is the value strtod returns.
// Returns false for everything else (hexadecimal, inf, nan, long or far
// numbers, texts without a number); strtod reads those.
bool read_simple_decimal(const char* str, double* result, const char** stop) {
  if (!exact_double_operations) return false;
  const char* p = skip_spaces(str);
  s_decimal number{false, 0, 0};
  if (*p == '+' || *p == '-') number.negative = *p++ == '-';
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return false;
  if (!read_decimal_digits(&p, &number) || !read_decimal_exponent(&p, &number)) return false;
  double value = 0.0;
  if (number.mantissa != 0) {
    if (number.mantissa > max_exact_mantissa) return false;
    if (number.exponent > max_exact_power || number.exponent < -max_exact_power) return false;
    const double mantissa = static_cast<double>(number.mantissa);
    value = number.exponent >= 0 ? mantissa * exact_power_of_ten[number.exponent]
                                 : mantissa / exact_power_of_ten[-number.exponent];
  }
  *result = number.negative ? -value : value;
  *stop = p;
  return true;
}

void put_little_endian(std::uint32_t bits, int width, unsigned char* out) {
  for (int i = 0; i < width; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}


// Always size + 1 bytes ending with a zero byte: a shorter text is padded
// with zero bytes, a longer one cut to size characters.
void put_string(const char* text, std::uint32_t size, unsigned char* out) {
  // memchr stops at the first zero byte, so it never reads past a short text.
  const void* end = std::memchr(text, '\0', size);
  const std::size_t length = end == nullptr ? size : static_cast<const char*>(end) - text;
  std::memcpy(out, text, length);
  std::memset(out + length, 0, size + 1 - length);
}

}  // namespace

std::int32_t text_to_long(const char* str) {
  const char* stop = nullptr;
  bool digits = false;
  return clamp_long(read_long(str, &stop, &digits));
}

double read_double(const char* str, const char** stop, bool* plain) {
  double value = 0.0;
  *plain = read_simple_decimal(str, &value, stop);
  if (*plain) return value;
  char* end = nullptr;
  value = std::strtod(str, &end);
  *stop = end;
  return value;
}

double text_to_double(const char* str) {
  const char* stop = nullptr;
  bool plain = false;
  return read_double(str, &stop, &plain);
}

// Out-of-range doubles become infinities, as IEEE 754 rounding has it.
float text_to_float(const char* str) { return static_cast<float>(text_to_double(str)); }

// Signed and unsigned types of one width store the same low-order bits.
void encode_value(const s_field& field, const char* text, unsigned char* out) {
  switch (field.type) {
    case type_string:
      put_string(text, static_cast<std::uint32_t>(field.size), out);
      break;
    case type_float:
      put_little_endian(float_field_bits(text_to_float(text)), 4, out);
      break;
    default:
      put_little_endian(static_cast<std::uint32_t>(text_to_long(text)), typesize[field.type],
                        out);
      break;
  }
}

const s_constr* find_constant(const s_schema& schema, const char* text) {
  for (int i = 0; i < schema.nb_string; ++i) {
    if (std::strstr(text, schema.constr[i].str) != nullptr) return &schema.constr[i];
  }
  return nullptr;
}
