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

// The converter writes a STRING as its text, zero bytes up to the end.
e_value_loss append_string(const s_field& field, const unsigned char* bytes, std::string* text) {
  const std::size_t width = field_width(field);
  const void* zero = std::memchr(bytes, '\0', width);
  const std::size_t length =
      zero == nullptr ? width : static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - bytes);
  text->append(reinterpret_cast<const char*>(bytes), length);
  if (bytes[width - 1] != 0) return e_value_loss::string_unterminated;
  for (std::size_t i = length; i < width; ++i) {
    if (bytes[i] != 0) return e_value_loss::string_after_zero;
  }
  if (length == 0) return e_value_loss::string_empty;
  if (std::memchr(bytes, ';', length) != nullptr) return e_value_loss::string_semicolon;
  if (std::memchr(bytes, '\n', length) != nullptr) return e_value_loss::string_line_end;
  return e_value_loss::none;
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

// Values of one width share their low bits, so each type reads its own way;
// a DWORD past the 32-bit signed range goes back as its negative twin.
long long integer_value(const s_field& field, const unsigned char* bytes) {
  const std::uint32_t bits = little_endian(bytes, field.size);
  switch (field.type) {
    case type_tiny: return static_cast<std::int8_t>(bits);
    case type_short: return static_cast<std::int16_t>(bits);
    case type_int:
    case type_dword: return static_cast<std::int32_t>(bits);
    default: return bits;
  }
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

void append_escape(unsigned code, std::string* out) {
  static const char digits[] = "0123456789abcdef";
  const char text[] = {'\\', 'u', digits[code >> 12], digits[(code >> 8) & 15],
                       digits[(code >> 4) & 15], digits[code & 15]};
  out->append(text, sizeof text);
}

}  // namespace

void append_json_string(const char* text, std::size_t size, std::string* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  *out += '"';
  for (std::size_t i = 0; i < size;) {
    const unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += static_cast<char>(c);
    } else if (c < 0x20) {
      append_escape(c, out);
    } else if (c < 0x80) {
      *out += static_cast<char>(c);
    } else if (const std::size_t length = utf8_length(p + i, size - i)) {
      out->append(text + i, length);
      i += length;
      continue;
    } else {
      append_escape(0xDC00u + c, out);
    }
    ++i;
  }
  *out += '"';
}

void append_json_value(const s_field& field, const std::string& cell, std::string* out) {
  const char first = cell.empty() ? '\0' : cell[0];
  const bool number = field.type != type_string &&
                      (first == '-' ? cell.size() > 1 && cell[1] <= '9' : first <= '9');
  if (number && cell == "-0") {
    *out += "-0.0";  // "-0" would read as the integer 0 and lose its sign
  } else if (number) {
    *out += cell;
  } else {
    append_json_string(cell.data(), cell.size(), out);
  }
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
