// Texts that the converter turns back into given bytes, field type by type.
#include "texttable/value_text.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "texttable/value_encoding.h"

namespace {

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559,
              "FLOAT fields are IEEE 754 single precision");

constexpr std::uint32_t float_sign_bit = 0x80000000u;
constexpr std::uint32_t float_exponent_bits = 0x7F800000u;
constexpr std::uint32_t float_mantissa_bits = 0x007FFFFFu;
constexpr std::uint32_t float_quiet_bit = 0x00400000u;
// A float's mantissa sits this far above the bottom of a double's.
constexpr int mantissa_shift = 29;

std::uint32_t little_endian(const unsigned char* bytes, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

void append_number(std::string* text, long long value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  text->append(digits, static_cast<std::size_t>(end.ptr - digits));
}

// Values of one width share their low bits, so each type reads its own way;
// a DWORD past the 32-bit signed range goes back as its negative twin.
// The converter's own reading of a number, then the nearest float.
bool reads_back(const char* candidate, std::uint32_t bits) {
  return float_to_bits(text_to_float(candidate)) == bits;
}

// Shortest first; %.9g and then 17 digits of the double, which strtod reads
// back exactly, cover the rare values that a second rounding, from strtod's
// double to float, takes elsewhere. All of them are JSON numbers too.
void append_finite(std::uint32_t bits, std::string* text) {
  const float value = float_from_bits(bits);
  char candidate[64];
  const std::to_chars_result shortest =
      std::to_chars(candidate, candidate + sizeof candidate - 1, value);
  *shortest.ptr = '\0';
  if (reads_back(candidate, bits)) {
    text->append(candidate, static_cast<std::size_t>(shortest.ptr - candidate));
    return;
  }
  std::snprintf(candidate, sizeof candidate, "%.9g", value);
  if (!reads_back(candidate, bits)) std::snprintf(candidate, sizeof candidate, "%.17g", double{value});
  *text += candidate;
}

// strtod puts the number in "nan(...)" into a double's mantissa, and the
// rounding to float keeps its top bits; a NaN without the quiet bit has no
// text at all.
e_value_loss append_nan(std::uint32_t bits, std::string* text) {
  const char* sign = (bits & float_sign_bit) != 0 ? "-" : "";
  const std::uint64_t payload = std::uint64_t{bits & (float_mantissa_bits & ~float_quiet_bit)}
                                << mantissa_shift;
  char candidate[48];
  if (payload == 0) {
    std::snprintf(candidate, sizeof candidate, "%snan", sign);
  } else {
    std::snprintf(candidate, sizeof candidate, "%snan(0x%" PRIx64 ")", sign, payload);
  }
  if (reads_back(candidate, bits)) {
    *text += candidate;
    return e_value_loss::none;
  }
  *text += sign;
  *text += "nan";
  return e_value_loss::nan_payload;
}

e_value_loss append_float(const unsigned char* bytes, std::string* text) {
  const std::uint32_t bits = little_endian(bytes, 4);
  if ((bits & float_exponent_bits) != float_exponent_bits) {
    append_finite(bits, text);
  } else if ((bits & float_mantissa_bits) == 0) {
    *text += (bits & float_sign_bit) != 0 ? "-inf" : "inf";
  } else {
    return append_nan(bits, text);
  }
  return e_value_loss::none;
}

// The converter writes a STRING as its text, zero bytes up to the end;
// length: the text's.
e_value_loss string_loss(const s_field& field, const unsigned char* bytes, std::size_t* length) {
  const std::size_t width = field_width(field);
  const void* zero = std::memchr(bytes, '\0', width);
  *length =
      zero == nullptr ? width : static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - bytes);
  if (bytes[width - 1] != 0) return e_value_loss::string_unterminated;
  for (std::size_t i = *length; i < width; ++i) {
    if (bytes[i] != 0) return e_value_loss::string_after_zero;
  }
  if (*length == 0) return e_value_loss::string_empty;
  if (std::memchr(bytes, ';', *length) != nullptr) return e_value_loss::string_semicolon;
  if (std::memchr(bytes, '\n', *length) != nullptr) return e_value_loss::string_line_end;
  return e_value_loss::none;
}

e_value_loss append_string(const s_field& field, const unsigned char* bytes, std::string* text) {
  std::size_t length = 0;
  const e_value_loss loss = string_loss(field, bytes, &length);
  text->append(reinterpret_cast<const char*>(bytes), length);
  return loss;
}

// The shortest decimal of a float by exact integer arithmetic, for the
// floats whose numbers fit 64 bits that way: normal ones with exponents
// from 2^-36 to 2^2 (about 0.00012 to 67,000,000). Their rounding
// interval, in units of 2^(q-2), is [c - 2, c + 2] around c = 4m (the lower
// end c - 1 at a power of two), its ends included when m is even, as
// reading a text rounds half to even.
constexpr int quick_lowest_exponent = -36;
constexpr int quick_highest_exponent = 2;

// 10^0 to 10^11.
constexpr std::uint64_t power_of_ten_u64[] = {1,         10,         100,         1000,
                                              10000,     100000,     1000000,     10000000,
                                              100000000, 1000000000, 10000000000, 100000000000};

// floor(q log10 2), for small q.
int floor_log10_pow2(int q) {
  const int scaled = q * 78913;
  return scaled >= 0 ? scaled >> 18 : -((-scaled + (1 << 18) - 1) >> 18);
}

struct s_decimal {
  std::uint32_t digits;  // the value is digits × 10^exponent
  int exponent;
  // Whether reading it back is sure to give the float: it lies on an end
  // of the interval that reads as the float, or farther from both ends
  // than the half unit of a double there, so that its reading as a double
  // falls inside and rounds to the float alone.
  bool reads_back;
};

// The interval scaled by 2^(2-q) × 10^(-k), so that a multiple d of 10^k
// is d << shift: integers all, compared exactly.
struct s_scaled_interval {
  std::uint64_t low, value, high;
  int shift;
  bool inclusive;

  bool above_low(std::uint64_t x) const { return inclusive ? x >= low : x > low; }
  bool below_high(std::uint64_t x) const { return inclusive ? x <= high : x < high; }
  // For x inside: a double's half unit is below 2^-53 of the value, and
  // below one unit here where the ends are below 2^53.
  bool clear_of_ends(std::uint64_t x) const {
    constexpr int margin_shift = 50;
    return (x == low || x - low > low >> margin_shift) && (x == high || high - x > high >> margin_shift);
  }
};

// The shortest multiple of 10^k or 10^(k+1) in the interval, nearest the
// value, ties to even; false when it holds no multiple of 10^k.
bool shortest_at(const s_scaled_interval& at, std::uint32_t* digits) {
  const std::uint64_t below = at.value >> at.shift;
  // The interval is narrower than 10^(k+1): one such multiple at most.
  const std::uint64_t tens = below / 10 * 10;
  if (tens > 0 && at.above_low(tens << at.shift)) {
    *digits = static_cast<std::uint32_t>(tens);
    return true;
  }
  if (at.below_high((tens + 10) << at.shift)) {
    *digits = static_cast<std::uint32_t>(tens + 10);
    return true;
  }
  const bool low_in = at.above_low(below << at.shift);
  const bool high_in = at.below_high((below + 1) << at.shift);
  if (low_in && high_in) {
    const std::uint64_t middle = (2 * below + 1) << at.shift;
    const std::uint64_t twice = 2 * at.value;
    const bool up = twice > middle || (twice == middle && (below & 1) != 0);
    *digits = static_cast<std::uint32_t>(up ? below + 1 : below);
    return true;
  }
  if (!low_in && !high_in) return false;
  *digits = static_cast<std::uint32_t>(low_in ? below : below + 1);
  return true;
}

// The shortest decimal of m × 2^q, m a normal float's 24 bits.
bool quick_shortest(std::uint32_t m, int q, s_decimal* decimal) {
  if (q < quick_lowest_exponent || q > quick_highest_exponent) return false;
  const std::uint64_t c = std::uint64_t{m} << 2;
  const bool power_of_two = m == 1u << 23;
  const std::uint64_t low = power_of_two ? c - 1 : c - 2;
  // 10^k <= 2^q < 10^(k+1), so the interval (2^q wide) holds a multiple
  // of 10^k; at a power of two it is 3/4 of that, and may need 10^(k-1).
  int k = floor_log10_pow2(q);
  for (int attempt = 0; attempt < 2; ++attempt, --k) {
    if (-k >= static_cast<int>(sizeof power_of_ten_u64 / sizeof power_of_ten_u64[0])) return false;
    const std::uint64_t scale = power_of_ten_u64[-k];
    const s_scaled_interval at{low * scale, c * scale, (c + 2) * scale, 2 - q, (m & 1) == 0};
    std::uint32_t digits = 0;
    if (shortest_at(at, &digits)) {
      decimal->digits = digits;
      decimal->exponent = k;
      decimal->reads_back = at.clear_of_ends(std::uint64_t{digits} << at.shift);
      while (decimal->digits % 10 == 0) {
        decimal->digits /= 10;
        ++decimal->exponent;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

float float_from_bits(std::uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint32_t float_to_bits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

e_value_loss value_text(const s_field& field, const unsigned char* bytes, std::string* text) {
  if (field.type == type_string) return append_string(field, bytes, text);
  if (field.type == type_float) return append_float(bytes, text);
  append_number(text, integer_value(field, bytes));
  return e_value_loss::none;
}

e_value_loss value_loss(const s_field& field, const unsigned char* bytes) {
  if (field.type == type_string) {
    std::size_t length = 0;
    return string_loss(field, bytes, &length);
  }
  if (field.type != type_float) return e_value_loss::none;
  const std::uint32_t bits = little_endian(bytes, 4);
  if ((bits & float_exponent_bits) != float_exponent_bits || (bits & float_mantissa_bits) == 0) {
    return e_value_loss::none;
  }
  std::string text;
  return append_nan(bits, &text);
}

const char* loss_reason(e_value_loss loss) {
  switch (loss) {
    case e_value_loss::none: return "converts back";
    case e_value_loss::string_empty: return "is an empty text";
    case e_value_loss::string_semicolon: return "holds ';'";
    case e_value_loss::string_line_end: return "holds a line feed";
    case e_value_loss::string_after_zero: return "has bytes after its zero byte";
    case e_value_loss::string_unterminated: return "does not end with a zero byte";
    case e_value_loss::nan_payload: return "is a NaN that no text gives back";
  }
  return "";
}

void cell_text(const s_field& field, const unsigned char* bytes, std::string* text) {
  if (field.type == type_string) {
    std::size_t length = field_width(field);
    while (length > 0 && bytes[length - 1] == 0) --length;
    text->append(reinterpret_cast<const char*>(bytes), length);
    return;
  }
  if (field.type != type_float) {
    append_number(text, typed_integer(field, bytes));
    return;
  }
  const std::size_t start = text->size();
  if (value_text(field, bytes, text) == e_value_loss::none) return;
  text->resize(start);
  char bits[24];
  std::snprintf(bits, sizeof bits, "nan:0x%08" PRIX32, little_endian(bytes, 4));
  *text += bits;
}

namespace {

// The length of the well-formed UTF-8 sequence at p (at most n bytes), or 0:
// no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t utf8_length(const unsigned char* p, std::size_t n) {
  const unsigned char c = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) length = 2;
  else if (c >= 0xE0 && c <= 0xEF) length = 3;
  else if (c >= 0xF0 && c <= 0xF4) length = 4;
  if (length == 0 || length > n) return 0;
  if (c == 0xE0) low = 0xA0;
  if (c == 0xED) high = 0x9F;
  if (c == 0xF0) low = 0x90;
  if (c == 0xF4) high = 0x8F;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

char* put_escape(unsigned code, char* out) {
  static const char digits[] = "0123456789abcdef";
  const char text[] = {'\\', 'u', digits[code >> 12], digits[(code >> 8) & 15],
                       digits[(code >> 4) & 15], digits[code & 15]};
  std::memcpy(out, text, sizeof text);
  return out + sizeof text;
}

bool plain_ascii(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

}  // namespace

char* put_json_string(const char* text, std::size_t size, char* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  *out++ = '"';
  for (std::size_t i = 0; i < size;) {
    // A run of printable ASCII goes in one piece.
    std::size_t plain = i;
    while (plain < size && plain_ascii(p[plain])) ++plain;
    if (plain > i) {
      std::memcpy(out, text + i, plain - i);
      out += plain - i;
      i = plain;
      continue;
    }
    const unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      *out++ = '\\';
      *out++ = static_cast<char>(c);
    } else if (c < 0x20) {
      out = put_escape(c, out);
    } else if (const std::size_t length = utf8_length(p + i, size - i)) {
      std::memcpy(out, text + i, length);
      out += length;
      i += length;
      continue;
    } else {
      out = put_escape(0xDC00u + c, out);
    }
    ++i;
  }
  *out++ = '"';
  return out;
}

void append_json_string(const char* text, std::size_t size, std::string* out) {
  const std::size_t at = out->size();
  out->resize(at + max_json_string_bytes(size));
  char* const start = &(*out)[0];
  out->resize(static_cast<std::size_t>(put_json_string(text, size, start + at) - start));
}

void append_json_value(const s_field& field, const std::string& cell, std::string* out) {
  append_json_value(field, cell.data(), cell.size(), out);
}

void append_json_value(const s_field& field, const char* cell, std::size_t size, std::string* out) {
  const std::size_t at = out->size();
  out->resize(at + max_json_value_bytes(size));
  char* const start = &(*out)[0];
  out->resize(static_cast<std::size_t>(put_json_value(field, cell, size, start + at) - start));
}

char* put_json_value(const s_field& field, const char* cell, std::size_t size, char* out) {
  const char first = size == 0 ? '\0' : cell[0];
  const bool number = field.type != type_string &&
                      (first == '-' ? size > 1 && cell[1] <= '9' : first <= '9');
  if (!number) return put_json_string(cell, size, out);
  if (size == 2 && first == '-' && cell[1] == '0') {
    // "-0" would read as the integer 0 and lose its sign.
    std::memcpy(out, "-0.0", 4);
    return out + 4;
  }
  std::memcpy(out, cell, size);
  return out + size;
}

void append_json_cell(const s_field& field, const unsigned char* bytes, std::string* out) {
  std::string cell;
  cell_text(field, bytes, &cell);
  append_json_value(field, cell, out);
}

void append_csv_cell(const char* text, std::size_t size, std::string* out) {
  static const char special[] = {'"', ',', '\r', '\n'};
  if (std::find_first_of(text, text + size, special, special + sizeof special) == text + size) {
    out->append(text, size);
    return;
  }
  *out += '"';
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == '"') *out += '"';
    *out += text[i];
  }
  *out += '"';
}

namespace {

// The fixed notation std::to_chars picks when it is not longer than the
// scientific one, and then writes an integer's exact digits. Writes it at
// out (no sign) with the number read_short_double would make of it, its
// digits and places; false for the scientific notation or past 15 digits.
bool put_fixed(const s_decimal& decimal, std::uint32_t m, int q, char** out, std::uint64_t* whole,
               int* places) {
  const int length = decimal_length(decimal.digits);
  const int exponent = decimal.exponent;
  const int scientific = exponent + length - 1;
  const int scientific_bytes = length + (length > 1) + 2 + (scientific >= 100 || scientific <= -100 ? 3 : 2);
  char* p = *out;
  if (exponent >= 0) {
    if (length + exponent > scientific_bytes) return false;
    // An integer: its own digits, which past 2^24 may differ from the
    // shortest ones.
    const std::uint32_t integer = q >= 0 ? m << q : m >> -q;
    *whole = integer;
    *places = 0;
    *out = put_decimal(integer, p);
    return true;
  }
  if (scientific >= 0) {
    if (length + 1 > scientific_bytes || length > 15) return false;
    // In pieces of fixed size, which need no calls: the whole part has at
    // most 8 digits here, the room is quick_float_bytes.
    char digits[32];
    put_decimal(decimal.digits, digits);
    std::memcpy(p, digits, 16);
    p[scientific + 1] = '.';
    std::memcpy(p + scientific + 2, digits + scientific + 1, 16);
    *out = p + length + 1;
  } else {
    if (1 - scientific + length > scientific_bytes || 1 - exponent > 15) return false;
    // At most 3 zeros after the point here.
    std::memcpy(p, "0.000000", 8);
    *out = put_decimal(decimal.digits, p + 1 - scientific);
  }
  *whole = decimal.digits;
  *places = -exponent;
  return true;
}

}  // namespace

char* put_quick_float(std::uint32_t bits, char* out) {
  if (!exact_double_operations) return nullptr;
  const bool negative = (bits & float_sign_bit) != 0;
  const std::uint32_t magnitude = bits & ~float_sign_bit;
  if (negative) *out++ = '-';
  if (magnitude == 0) {
    *out = '0';
    return out + 1;
  }
  const std::uint32_t biased = magnitude >> 23;
  if (biased == 0 || biased == 255) return nullptr;
  const std::uint32_t m = (magnitude & float_mantissa_bits) | 1u << 23;
  const int q = static_cast<int>(biased) - 150;
  s_decimal decimal{};
  std::uint64_t whole = 0;
  int places = 0;
  char* end = out;
  if (!quick_shortest(m, q, &decimal) || !put_fixed(decimal, m, q, &end, &whole, &places)) {
    return nullptr;
  }
  if (decimal.reads_back || decimal.exponent >= 0) return end;
  // As read_short_double reads it: one exact division.
  const double number = static_cast<double>(whole);
  const double read = places == 0 ? number : number / exact_power_of_ten[places];
  return float_to_bits(static_cast<float>(read)) == magnitude ? end : nullptr;
}
