// The bytes a value's text takes in a record, by the field's type.
#ifndef TABTOOLS_TEXTTABLE_VALUE_ENCODING_H_
#define TABTOOLS_TEXTTABLE_VALUE_ENCODING_H_

#include <cstdint>

#include "texttable/schema.h"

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

// Writes the bytes of one value of field to out (field_width(field) bytes):
// integers their low bits little-endian, FLOAT IEEE single, STRING padded
// with zero bytes or cut, and always zero-terminated. Constant substitution
// is not done here.
void encode_value(const s_field& field, const char* text, unsigned char* out);

// The first constant in definition order whose name occurs in text, or
// nullptr (the substring rule of the converter).
const s_constr* find_constant(const s_schema& schema, const char* text);

#endif  // TABTOOLS_TEXTTABLE_VALUE_ENCODING_H_
