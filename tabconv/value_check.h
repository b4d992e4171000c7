// Whether a value's text is stored as written, for the converter's warnings.
#ifndef TABTOOLS_TABCONV_VALUE_CHECK_H_
#define TABTOOLS_TABCONV_VALUE_CHECK_H_

#include <cstddef>
#include <cstdint>

#include "texttable/schema.h"

// True when an integer text's number fits its field as written. A DWORD
// takes the whole signed 32-bit range: its values from 2147483648 up can
// only be written as their negative equivalents.
inline bool integer_fits(int type, std::int64_t value) {
  switch (type) {
    case type_byte:
      return value >= 0 && value <= 0xFF;
    case type_word:
      return value >= 0 && value <= 0xFFFF;
    case type_tiny:
      return value >= -0x80 && value <= 0x7F;
    case type_short:
      return value >= -0x8000 && value <= 0x7FFF;
    default:
      return value >= -(std::int64_t{1} << 31) && value < (std::int64_t{1} << 31);
  }
}

// True when FLOAT bits may be a lost value: infinity or zero. Others need
// no further look once the text was a plain number.
inline bool float_bits_suspect(std::uint32_t bits) {
  const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
  return magnitude == 0 || magnitude == 0x7F800000u;
}

// The whole test for a number field: [text, end) is one value (or a
// constant's text). True when it holds a number with nothing but white
// space around it, that the field stores as written (in range; for FLOAT
// no finite number stored as an infinity, no non-zero one as 0).
bool number_as_written(int type, const char* text, const char* end);

// The value that bits store in a field of type, as text (at least 32 bytes).
void stored_text(int type, std::uint32_t bits, char* out, std::size_t size);

// A value's text for a message: white space around it dropped, control
// bytes shown as \xNN, cut to 40 bytes with "..." after, or "" for none;
// out holds at least 164 bytes.
void shown_text(const char* text, const char* end, char* out, std::size_t size);

// The field's type as a message names it: "BYTE" ... "STRING 20".
void type_text(const s_field& field, char* out, std::size_t size);

// What a warning about the value [text, end) of field shows: the field's
// type, the value as written and, given its bits, what was stored.
struct s_value_texts {
  s_value_texts(const s_field& field, const char* text, const char* end);
  s_value_texts(const s_field& field, const char* text, const char* end, std::uint32_t bits);

  char type[32];
  char shown[176];  // 40 bytes, each at most \xNN, and "..."
  char stored[48] = "";
};

#endif  // TABTOOLS_TABCONV_VALUE_CHECK_H_
