// Whether a value's text is stored as written, for the converter's warnings.
#include "tabconv/value_check.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "texttable/splitter.h"
#include "texttable/value_encoding.h"

namespace {

// Decides whether a value's text survives conversion to its field's type, and builds the texts a
// warning shows about it. number_as_written parses the text again: FLOAT goes through
// float_as_written, which looks for numbers lost in narrowing, and the integers through a range
// test. Independently of that, the s_value_texts constructors fill the struct's own buffers with
// the field's type, the value as written and, when bits are given, the value stored.
constexpr std::size_t shown_bytes = 40;

bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The number begins with a digit or a point, so it is finite as written
// (inf, nan and their spellings begin with letters).
const char* finite_number(const char* text) {
  const char* p = skip_spaces(text);
  if (*p == '+' || *p == '-') ++p;
  // Points past the sign, so that nonzero_number finds a "0x" at the very start; null means a word
  // such as inf or nan.
  return is_digit(*p) || *p == '.' ? p : nullptr;
}

// A digit other than 0 before the exponent.
bool nonzero_number(const char* number, const char* stop) {
  const bool hex = number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
  // Only the digits before the exponent decide: "0.00e5" is zero in spite of its 5, while "1e-60"
  // returns true at its 1. In hex an e is a digit, so there only p ends the scan.
  for (const char* p = hex ? number + 2 : number; p != stop; ++p) {
    if (hex ? (*p == 'p' || *p == 'P') : (*p == 'e' || *p == 'E')) return false;
    if ((hex ? is_hex_digit(*p) : is_digit(*p)) && *p != '0') return true;
  }
  return false;
}

bool float_as_written(const char* text, const char* end) {
  const char* stop = nullptr;
  bool plain = false;
  const double value = read_double(text, &stop, &plain);
  // Fails when nothing was read or when something other than white space is left before end, as
  // the x in "1.5x".
  if (stop == text || skip_spaces(stop) < end) return false;
  const float stored = static_cast<float>(value);
  const char* number = finite_number(text);
  // A written inf or nan is stored as what it says, so only numbers in digits can be lost below.
  if (number == nullptr) return true;
  // "1e39" is finite as a double but above the largest float, about 3.4e38, and becomes infinity.
  if (std::isinf(stored)) return false;
  // "1e-60" narrows to 0 though it has a digit other than 0, so it is lost; "0.0" is stored as 0
  // rightly.
  return stored != 0.0f || !nonzero_number(number, stop);
}

}  // namespace

bool number_as_written(int type, const char* text, const char* end) {
  if (type == type_float) return float_as_written(text, end);
  const char* stop = nullptr;
  bool digits = false;
  const std::int64_t value = read_long(text, &stop, &digits);
  // For a BYTE, "12x" fails because the x is left over, and "256" because it is out of range.
  return digits && skip_spaces(stop) >= end && integer_fits(type, value);
}

namespace {

// snprintf's "%d" and "%u" without its cost: a table may warn on every line.
template <typename t_number>
void number_text(t_number value, char* out, std::size_t size) {
  // to_chars writes no terminator, so one byte of size is held back for it.
  const std::to_chars_result end = std::to_chars(out, out + size - 1, value);
  *end.ptr = '\0';
}

}  // namespace

// The narrower types use the low bits alone, and the type decides their sign: bits 0xFF read 255
// as BYTE but -1 as TINY.
void stored_text(int type, std::uint32_t bits, char* out, std::size_t size) {
  switch (type) {
    case type_byte:
      number_text(bits & 0xFFu, out, size);
      break;
    case type_word:
      number_text(bits & 0xFFFFu, out, size);
      break;
    case type_dword:
      number_text(bits, out, size);
      break;
    case type_tiny:
      number_text(static_cast<int>(static_cast<std::int8_t>(bits)), out, size);
      break;
    case type_short:
      number_text(static_cast<int>(static_cast<std::int16_t>(bits)), out, size);
      break;
    case type_float: {
      float value = 0.0f;
      // Copies the bit pattern, where a cast would convert the number: 0x3F800000 must read as 1.
      std::memcpy(&value, &bits, sizeof value);
      // %g keeps six significant digits, so a stored 16777216 shows as 1.67772e+07.
      std::snprintf(out, size, "%g", static_cast<double>(value));
      break;
    }
    default:
      number_text(static_cast<std::int32_t>(bits), out, size);
      break;
  }
}

void shown_text(const char* text, const char* end, char* out, std::size_t size) {
  text = skip_spaces(text);
  while (end > text && white_space.separates(end[-1])) --end;
  const std::size_t length = static_cast<std::size_t>(end - text);
  if (length == 0) {
    std::snprintf(out, size, "\"\"");
    return;
  }
  const std::size_t shown = length > shown_bytes ? shown_bytes : length;
  // Counts bytes written, which outrun those read once a control byte takes four. The loop asks
  // for 8 free bytes each time: 4 for a code, 3 for "..." and 1 for the terminator. Forty control
  // bytes thus need 160 + 4 = 164.
  std::size_t at = 0;
  // Control bytes as their codes, so that a message is one printable line;
  // bytes from 0x80 stay, as UTF-8 text shows them.
  for (std::size_t i = 0; i < shown && at + 8 <= size; ++i) {
    // Where char is signed, a byte from 0x80 would be negative and pass for a control byte.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      at += static_cast<std::size_t>(std::snprintf(out + at, size - at, "\\x%02X", c));
    } else {
      out[at++] = static_cast<char>(c);
    }
  }
  const char* more = length > shown_bytes ? "..." : "";
  std::memcpy(out + at, more, std::strlen(more) + 1);
}

void type_text(const s_field& field, char* out, std::size_t size) {
  const char* keyword = type_keyword[field.type];
  const std::size_t length = std::strlen(keyword);
  std::memcpy(out, keyword, length + 1);
  if (field.type == type_string) {
    // The space replaces the terminator just copied, and number_text writes a new one after the
    // size.
    out[length] = ' ';
    number_text(static_cast<int>(field.size), out + length + 1, size - length - 1);
  }
}

s_value_texts::s_value_texts(const s_field& field, const char* text, const char* end) {
  type_text(field, type, sizeof type);
  shown_text(text, end, shown, sizeof shown);
}

// The other constructor leaves stored at its "", which here is then replaced by the text of bits.
s_value_texts::s_value_texts(const s_field& field, const char* text, const char* end,
                             std::uint32_t bits)
    : s_value_texts(field, text, end) {
  stored_text(field.type, bits, stored, sizeof stored);
}
