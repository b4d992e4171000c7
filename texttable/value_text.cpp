// Texts that the converter turns back into given bytes, field type by type.
#include "texttable/value_text.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "texttable/value_encoding.h"
#include "texttable/word_scan.h"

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


// The quick FLOAT text.
//
// Method. A normal float m × 2^q (m its 24 bits) reads back from any
// decimal inside its rounding interval: [c - 2, c + 2] in units of 2^(q-2)
// around c = 4m (the lower end c - 1 at a power of two), the ends included
// when m is even, as reading rounds half to even. With 10^k <= 2^q <
// 10^(k+1), scaled by 10^-k × 2^(2-q), the value is V = c × 10^-k / 2^(2-q)
// units of 10^k and the interval is 2^q / 10^k of them wide: from 1 to 10.
// So it holds at most one multiple of 10, which is then the shortest
// decimal; otherwise that is the integer nearest V, ties to even, which
// lies inside as the half width is at least 1/2. Only a power of two, 3/4
// as wide, may need the next integer up or one more digit. For q from -36
// to 2 (about 0.00012 to 67,000,000) c × 10^-k stays below 2^63, so all of
// it is exact in 64 bits, with no loop: one multiple of 10 tried, one
// rounding.
// Example: 0.1f is 13421773 × 2^-27, k = -9: V = 100000001.49..., the
// interval 7.45 wide holds 100000000, and the text is 0.1.
// A whole float below 2^24 is its own shortest decimal and takes a way of
// its own. The fast way takes the multiple of 10 nearest V and checks it with one
// distance: within the interval and clear of its ends (farther than a
// double's half unit), it is the one; past the interval, the nearest
// integer is. Whether the ends belong then does not matter, and the text
// surely reads back. A power of two, or a decimal near an end or on it
// (a few in a thousand), go the careful way, which minds the ends and
// reads the text back when unsure.
// The digits are then made nine, the first not zero, by the mantissa
// alone: for each q, a threshold of m tells whether V has 7, 8 or 9
// digits. Their pairs come from four divisions that do not wait for each
// other, and are split into digits in the 16-bit lanes of one register,
// first digit in the lowest byte; the trailing zeros are the empty bytes
// at the top, and the text is made of shifted words. No loop, and no
// branch but for the notation and the careful way.

namespace {

constexpr int quick_lowest_exponent = -36;
constexpr int quick_highest_exponent = 2;
// Past it c × 10^-k would not fit 64 bits.
constexpr int quick_lowest_power = -11;
constexpr std::uint32_t quick_power_of_two = 1u << 23;

// 10^0 to 10^8.
constexpr std::uint32_t power_of_ten_u32[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                              100000000};

// floor(q log10 2), for small q.
constexpr int floor_log10_pow2(int q) {
  const int scaled = q * 78913;
  return scaled >= 0 ? scaled >> 18 : -((-scaled + (1 << 18) - 1) >> 18);
}

// 10^n / 2^q rounded up, or past_mantissa when that is above it.
constexpr std::uint32_t past_mantissa = 1u << 24;
constexpr std::uint32_t least_mantissa(int n, int q) {
  std::uint64_t numerator = 1;
  std::uint64_t denominator = 1;
  for (int i = 0; i < n; ++i) numerator *= 10;
  for (int i = 0; i < -n; ++i) denominator *= 10;
  for (int i = 0; i < -q; ++i) numerator *= 2;
  for (int i = 0; i < q; ++i) denominator *= 2;
  const std::uint64_t least = (numerator + denominator - 1) / denominator;
  return least > past_mantissa ? past_mantissa : static_cast<std::uint32_t>(least);
}

// x / 10 is about x × tenth >> tenth_shift.
constexpr std::uint64_t tenth = 0xCCCCCCCDu;
constexpr int tenth_shift = 35;

// What the quick way needs of each exponent q: k, 10^-k, the shift 2 - q
// and half of 2^shift less one (0 at shift 0); the least m whose value has
// 8 and 9 digits in units of 10^k; the distance from the value, in those
// units scaled, within which a decimal is clear of both ends of every
// interval of q (as clear_of_ends tells), and what is left of the half
// width 2 × 10^-k past it; and the scale, rounding and shift that give
// the multiple of 10 nearest the value, in tens of units, from
// c × tens_scale: 10^-(k+1) exactly where k < 0, else about as tenth.
struct s_quick_scale {
  std::uint64_t scale;
  std::uint64_t half;
  std::uint64_t clear_distance;
  std::uint64_t end_band;
  std::uint64_t tens_scale;
  std::uint64_t tens_round;
  int power;
  int shift;
  int tens_shift;
  std::uint32_t eight_digits_from;
  std::uint32_t nine_digits_from;
  // The bits of m worth less than 1; all of them where the float is below
  // 1 or past 2^24, which take the other way.
  std::uint32_t fraction_mask;
};
struct s_quick_scales {
  s_quick_scale at[quick_highest_exponent - quick_lowest_exponent + 1];
  constexpr s_quick_scales() : at() {
    for (int q = quick_lowest_exponent; q <= quick_highest_exponent; ++q) {
      s_quick_scale& scale = at[q - quick_lowest_exponent];
      scale.power = floor_log10_pow2(q);
      scale.shift = 2 - q;
      scale.half = ((std::uint64_t{1} << scale.shift) - 1) >> 1;
      scale.scale = 1;
      for (int k = scale.power; k < 0; ++k) scale.scale *= 10;
      const std::uint64_t highest_end = ((std::uint64_t{1} << 26) + 2) * scale.scale;
      scale.clear_distance = 2 * scale.scale - 1 - (highest_end >> 50);
      scale.end_band = 2 * scale.scale - scale.clear_distance;
      const bool exact = scale.power < 0;
      scale.tens_scale = exact ? scale.scale / 10 : tenth;
      scale.tens_shift = exact ? scale.shift : scale.shift + tenth_shift;
      scale.tens_round = std::uint64_t{1} << (scale.tens_shift - 1);
      scale.eight_digits_from = least_mantissa(7 + scale.power, q);
      scale.nine_digits_from = least_mantissa(8 + scale.power, q);
      scale.fraction_mask = q > 0 || q < -24 ? ~0u : (1u << -q) - 1;
    }
  }
};
inline constexpr s_quick_scales quick_scales{};

struct s_decimal {
  std::uint32_t digits;  // the value is digits × 10^power, nine digits
  int power;
  // Whether reading it back is sure to give the float: it lies on an end
  // of the interval that reads as the float, or farther from both ends
  // than the half unit of a double there, so that its reading as a double
  // falls inside and rounds to the float alone.
  bool reads_back;
};

constexpr std::uint32_t nine_digits_below = 1000000000;

// Whether x inside [low, high] is on an end or farther from both than
// margin: a double's half unit is below 2^-53 of the value, and below one
// unit here where the ends are below 2^53; margin, high >> 50, is more.
bool clear_of_ends(std::uint64_t x, std::uint64_t low, std::uint64_t high) {
  const std::uint64_t margin = high >> 50;
  // On an end the difference less one wraps round to the largest.
  return x - low - 1 >= margin && high - x - 1 >= margin;
}

// Makes digits, of the value of m in units of 10^k, nine digits: the
// value, from m to 10m units, has that many 7 to 9 digits, and the digits
// that many but when they round up to 10^8 or 10^7, which gives 10^9 here
// and false.
[[gnu::always_inline]] inline bool nine_digit(std::uint64_t digits, std::uint32_t m,
                                              const s_quick_scale& at, s_decimal* decimal) {
  const bool eight = m < at.nine_digits_from;
  const bool seven = m < at.eight_digits_from;
  const std::uint32_t times = seven ? 100 : eight ? 10 : 1;
  decimal->digits = static_cast<std::uint32_t>(digits) * times;
  decimal->power = at.power - (eight ? 1 : 0) - (seven ? 1 : 0);
  return decimal->digits < nine_digits_below;
}

// The shortest decimal of m × 2^q, m not a power of two, in units of 10^k
// scaled by 2^(2-q): the multiple of 10 in the interval, else the integer
// nearest the value, ties to even; made nine digits.
void shortest_digits(std::uint32_t m, const s_quick_scale& at, s_decimal* decimal) {
  const int shift = at.shift;
  const std::uint64_t value = (std::uint64_t{m} << 2) * at.scale;
  const std::uint64_t low = value - 2 * at.scale;
  const std::uint64_t high = value + 2 * at.scale;
  const std::uint64_t open = m & 1;
  // Narrower than 10 units: the highest multiple of 10 is the only one,
  // when the lowest value inside lies below it.
  const std::uint64_t tens = (high - open) >> shift;
  const std::uint64_t tens_in = tens / 10 > ((low + open - 1) >> shift) / 10 ? ~std::uint64_t{0} : 0;
  // Half up, and at the half up to an even number; at shift 0 the value,
  // 4m × 10^-k, is even and whole.
  const std::uint64_t nearest = (value + at.half + ((value >> shift) & 1)) >> shift;
  const std::uint64_t digits = nearest ^ ((nearest ^ (tens / 10 * 10)) & tens_in);
  if (!nine_digit(digits, m, at, decimal)) {
    decimal->digits /= 10;
    ++decimal->power;
  }
  decimal->reads_back = clear_of_ends(digits << shift, low, high);
}

// The same for m a power of two, whose interval is 3/4 as wide below, so
// that it may hold no integer, and then 10^(k-1) is tried: its digits are
// the multiple of 10 in it, else the integer nearest inside it.
[[gnu::noinline]] bool power_of_two_shortest(std::uint32_t m, const s_quick_scale& at,
                                             s_decimal* decimal) {
  const std::uint64_t c = std::uint64_t{m} << 2;
  for (int extra = 0; extra < 2; ++extra) {
    if (at.power - extra < quick_lowest_power) return false;
    const std::uint64_t scale = extra == 0 ? at.scale : at.scale * 10;
    const std::uint64_t low = (c - 1) * scale;
    const std::uint64_t high = (c + 2) * scale;
    const std::uint64_t value = c * scale;
    const std::uint64_t tens = (high >> at.shift) / 10 * 10;
    const std::uint64_t below = value >> at.shift;
    std::uint64_t digits = (value + at.half + (below & 1)) >> at.shift;
    if ((tens << at.shift) >= low) digits = tens;
    if ((digits << at.shift) < low) digits = below + 1;
    if ((digits << at.shift) > high) continue;
    decimal->power = at.power - extra;
    decimal->reads_back = clear_of_ends(digits << at.shift, low, high);
    for (; digits < nine_digits_below / 10; digits *= 10) --decimal->power;
    decimal->digits = static_cast<std::uint32_t>(digits);
    return true;
  }
  return false;
}

// The shortest decimal of m × 2^q, m not a power of two, made nine digits
// as shortest_digits makes it, but sure only when the decimal is clear of
// both ends of the interval: then whether they are in it does not matter,
// and it reads back. The multiple of 10 in the interval, if there
// is one, is the one nearest the value, as the interval is narrower than
// 10; the nearest integer is always clear, the half width being at least
// 0.58 but at q = 0, where it is the value itself. False when not sure.
[[gnu::always_inline]] inline bool clear_shortest(std::uint32_t m, const s_quick_scale& at,
                                                  s_decimal* decimal) {
  const std::uint64_t c = std::uint64_t{m} << 2;
  const std::uint64_t value = c * at.scale;
  const std::uint64_t tens = ((c * at.tens_scale + at.tens_round) >> at.tens_shift) * 10;
  const std::uint64_t nearest = (value + at.half + ((value >> at.shift) & 1)) >> at.shift;
  const std::uint64_t x = tens << at.shift;
  const std::uint64_t distance = x > value ? x - value : value - x;
  // Inside, but too near an end, or on it.
  if (distance - at.clear_distance - 1 < at.end_band) return false;
  return nine_digit(distance <= at.clear_distance ? tens : nearest, m, at, decimal);
}

constexpr std::uint64_t ascii_zeros = 0x3030303030303030u;

// The index of the highest set bit of bits, which is not 0.
int highest_set_bit(std::uint64_t bits) {
#if defined(__GNUC__)
  return 63 - __builtin_clzll(bits);
#else
  int at = 63;
  for (; (bits >> at) == 0; --at) {
  }
  return at;
#endif
}

void put_word(std::uint64_t word, char* out) { std::memcpy(out, &word, sizeof word); }

// The text of a decimal of nine digits.
struct s_quick_text {
  std::uint64_t first;  // the first eight digits, ASCII
  std::uint64_t ninth;  // and the ninth in the low byte
  int length;           // significant digits
  int whole_length;     // digits before the point (at most 0 for a fraction)
  int exponent;         // the last significant digit's power of ten
};

// The nine digits of d (below 10^9, leading zeros included), ASCII:
// the first eight in a word, first digit in the lowest byte, and the
// ninth; and the last eight as numbers from 0 to 9. The divisions by 10^8,
// 10^6, 10^4 and 100 do not wait for each other; each quotient less 100
// times the one before is a pair of digits, put in a 16-bit lane, and each
// pair is split in its lane by x × 103 >> 10, exact below 100.
struct s_nine_digits {
  std::uint64_t first;
  std::uint64_t ninth;
  std::uint64_t last_values;
};
s_nine_digits nine_digits(std::uint32_t d) {
  const std::uint32_t first = d / 100000000;
  // The quotients overlap in their lanes, but modulo 2^64 their sum less
  // 100 times the sum of the quotients before them leaves each lane its
  // pair.
  const std::uint64_t by_million = d / 1000000;
  const std::uint64_t by_ten_thousand = d / 10000;
  const std::uint64_t by_hundred = d / 100;
  const std::uint64_t quotients =
      by_million + (by_ten_thousand << 16) + (by_hundred << 32) + (std::uint64_t{d} << 48);
  const std::uint64_t quotients_up =
      first + (by_million << 16) + (by_ten_thousand << 32) + (by_hundred << 48);
  const std::uint64_t pairs = quotients - 100 * quotients_up;
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000Fu;
  const std::uint64_t values = (pairs << 8) - tens * ((10u << 8) - 1);
  return {(values + ascii_zeros) << 8 | (first + '0'), (values + ascii_zeros) >> 56, values};
}

s_quick_text quick_text(const s_decimal& decimal) {
  const s_nine_digits digits = nine_digits(decimal.digits);
  s_quick_text text{};
  text.first = digits.first;
  text.ninth = digits.ninth;
  // The highest of the last eight digits that is not zero; with each in
  // a byte's low half, the shift and the 1 take none to the first digit.
  text.length = 1 + (highest_set_bit(digits.last_values << 4 | 1) + 4) / 8;
  text.whole_length = 9 + decimal.power;
  text.exponent = decimal.power + 9 - text.length;
  return text;
}

// As read_short_double reads the text: its digits, one exact division.
bool reads_back_exactly(const s_decimal& decimal, const s_quick_text& text, std::uint32_t magnitude) {
  const std::uint32_t whole = decimal.digits / power_of_ten_u32[9 - text.length];
  const double read = static_cast<double>(whole) / exact_power_of_ten[-text.exponent];
  return float_to_bits(static_cast<float>(read)) == magnitude;
}

// The fixed notation std::to_chars picks when it is not longer than the
// scientific one (whose exponent has two digits here), and then writes an
// integer's exact digits. Writes it at out (no sign); returns its end, or
// nullptr for the scientific notation.
char* put_fixed(const s_quick_text& text, std::uint32_t m, int q, char* out) {
  if (text.exponent >= 0) {
    if (text.whole_length > text.length + (text.length > 1 ? 1 : 0) + 4) return nullptr;
    // Past 2^24 its own digits, eight, may differ from the shortest ones.
    put_word(q > 0 ? nine_digits(10 * (m << q)).first : text.first, out);
    return out + text.whole_length;
  }
  if (text.whole_length > 0) {
    // Below 2^23 here: seven digits at most before the point.
    const int point = 8 * text.whole_length;
    const std::uint64_t whole = (std::uint64_t{1} << point) - 1;
    const std::uint64_t head =
        (text.first & whole) | std::uint64_t{'.'} << point | (text.first & ~whole) << 8;
    put_word(head, out);
    put_word(text.first >> 56 | text.ninth << 8, out + 8);
    return out + text.length + 1;
  }
  const int zeros = -text.whole_length;
  if (zeros > 2 + (text.length > 1 ? 1 : 0)) return nullptr;
  put_word(0x3030303030302E30u, out);  // "0.000000"
  put_word(text.first, out + 2 + zeros);
  out[10 + zeros] = static_cast<char>(text.ninth);
  return out + 2 + zeros + text.length;
}

// A whole float below 2^24 is its own shortest decimal: no other decimal
// with as few digits lies within half a unit, which is 1/2 at most. Its
// text from the first digit that is not zero, when not longer than the
// scientific one.
char* put_whole_float(std::uint32_t whole, char* out) {
  const std::uint64_t values = nine_digits(whole).last_values;
  const int leading = first_set_bit(values) / 8;
  const int length = 8 - leading;
  const int significant = highest_set_bit(values) / 8 + 1 - leading;
  if (length > significant + (significant > 1 ? 1 : 0) + 4) return nullptr;
  put_word((values + ascii_zeros) >> (8 * leading), out);
  return out + length;
}

// The shortest text the careful way, for what clear_shortest is not sure of.
[[gnu::noinline]] char* put_careful_float(std::uint32_t m, const s_quick_scale& at, int q,
                                          std::uint32_t magnitude, char* out) {
  s_decimal decimal{};
  if (m != quick_power_of_two) {
    shortest_digits(m, at, &decimal);
  } else if (!power_of_two_shortest(m, at, &decimal)) {
    return nullptr;
  }
  const s_quick_text text = quick_text(decimal);
  char* const end = put_fixed(text, m, q, out);
  if (end == nullptr || decimal.reads_back || text.exponent >= 0) return end;
  return reads_back_exactly(decimal, text, magnitude) ? end : nullptr;
}

}  // namespace

char* put_quick_float(std::uint32_t bits, char* out) {
  if (!exact_double_operations) return nullptr;
  const std::uint32_t magnitude = bits & ~float_sign_bit;
  *out = '-';
  out += bits >> 31;
  if (magnitude == 0) {
    *out = '0';
    return out + 1;
  }
  // Subnormals, infinities and NaNs fall outside the exponents too.
  const int q = static_cast<int>(magnitude >> 23) - 150;
  if (q < quick_lowest_exponent || q > quick_highest_exponent) return nullptr;
  const s_quick_scale& at = quick_scales.at[q - quick_lowest_exponent];
  const std::uint32_t m = (magnitude & float_mantissa_bits) | quick_power_of_two;
  if ((m & at.fraction_mask) == 0) return put_whole_float(m >> -q, out);
  s_decimal decimal{};
  if (m == quick_power_of_two || !clear_shortest(m, at, &decimal)) {
    return put_careful_float(m, at, q, magnitude, out);
  }
  return put_fixed(quick_text(decimal), m, q, out);
}
