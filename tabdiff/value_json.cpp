// JSON texts of field values, strings and byte runs.
#include "tabdiff/value_json.h"

#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "common/little_endian.h"
#include "texttable/value_text.h"

namespace {

// Turns a field's raw bytes into JSON text, appended to the caller's string without clearing it,
// so a longer text can be built up piece by piece. append_value_json chooses the route by field
// type: integers are widened and printed, floats take their text from value_text, and strings lose
// their trailing zeros. Strings, and floats that are not plain numbers, end in append_bytes_json,
// which does the quoting and escaping. No state is kept between calls.
void append_integer(long long value, std::string* text) {
  // The longest long long takes 20 characters with its sign; to_chars writes no terminating zero,
  // so the length comes from the returned end.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text->append(digits, static_cast<std::size_t>(end - digits));
}

// The narrow signed casts carry the sign into the result: the byte 0xFF is 255 as type_byte but -1
// as type_tiny. Floats and strings must be handled before this call, since default reads four
// bytes as a signed integer.
long long unsigned_or_signed(const s_field& field, const unsigned char* bytes) {
  switch (field.type) {
    case type_byte: return bytes[0];
    case type_word: return get_u16(bytes);
    case type_dword: return get_u32(bytes);
    case type_tiny: return static_cast<std::int8_t>(bytes[0]);
    case type_short: return static_cast<std::int16_t>(get_u16(bytes));
    default: return static_cast<std::int32_t>(get_u32(bytes));
  }
}

// Finite values are numbers; a text that starts otherwise is a string.
void append_float(const s_field& field, const unsigned char* bytes, std::string* text) {
  std::string shown;
  // When the text would not keep the whole value, the bits stand in for it: 0x7FC00001 becomes
  // nan:0x7FC00001, which is quoted below.
  if (value_text(field, bytes, &shown) != e_value_loss::none) {
    char bits[24];
    std::snprintf(bits, sizeof bits, "nan:0x%08" PRIX32, get_u32(bytes));
    shown = bits;
  }
  // Skipping the sign lets "-1.5" be judged by its 1 and "-inf" by its i.
  const std::size_t digit = shown[0] == '-' ? 1 : 0;
  if (shown.size() <= digit || shown[digit] < '0' || shown[digit] > '9') {
    append_bytes_json(shown.data(), shown.size(), text);
  } else {
    *text += shown == "-0" ? "-0.0" : shown;  // "-0" would read as the integer 0
  }
}

// The length of the well-formed UTF-8 sequence at p, at most n bytes long,
// or 0: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t utf8_sequence(const unsigned char* p, std::size_t n) {
  const unsigned c = p[0];
  // Lead bytes 0x80 to 0xC1 give 0: they are continuation bytes or could only start an overlong
  // form.
  const std::size_t length = c >= 0xF0 ? (c <= 0xF4 ? 4 : 0) : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (length == 0 || length > n) return 0;
  // Only the second byte's range depends on the lead: 0xE0 and 0xF0 raise the low end against
  // overlong forms, 0xED lowers the high end against surrogates, and 0xF4 lowers it to stop at
  // U+10FFFF.
  const unsigned low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  const unsigned high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return length;
}

void append_escape(unsigned code, std::string* text) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  *text += escape;
}

}  // namespace

void append_value_json(const s_field& field, const unsigned char* bytes, std::string* text) {
  if (field.type == type_float) {
    append_float(field, bytes, text);
  } else if (field.type == type_string) {
    std::size_t length = field_width(field);
    while (length > 0 && bytes[length - 1] == 0) --length;
    append_bytes_json(reinterpret_cast<const char*>(bytes), length, text);
  } else {
    append_integer(unsigned_or_signed(field, bytes), text);
  }
}

void append_bytes_json(const char* bytes, std::size_t size, std::string* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  *text += '"';
  std::size_t i = 0;
  while (i < size) {
    const unsigned c = p[i];
    std::size_t step = 1;
    if (c == '"' || c == '\\') {
      *text += '\\';
      *text += static_cast<char>(c);
    } else if (c < 0x20) {
      append_escape(c, text);
    } else if (c < 0x80) {
      *text += static_cast<char>(c);
    } else if ((step = utf8_sequence(p + i, size - i)) != 0) {
      text->append(bytes + i, step);
    } else {
      // The byte is at least 0x80 here, so the code lies in DC80 to DCFF. Encoded surrogates in
      // the input fail utf8_sequence and are escaped byte by byte, so these codes cannot be
      // mistaken for text.
      append_escape(0xDC00u + c, text);
      // The failed test left step at 0; without this the loop would stay on the same byte forever.
      step = 1;
    }
    i += step;
  }
  *text += '"';
}

void append_hex(const unsigned char* bytes, std::size_t size, std::string* text) {
  static const char digits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < size; ++i) {
    *text += digits[bytes[i] >> 4];
    *text += digits[bytes[i] & 15];
  }
}
