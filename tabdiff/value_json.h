// A field's value as a JSON text, the way tabdump's CSV and JSON show it.
// Kept behind this small interface until the shared formatting lives in
// texttable/.
#ifndef TABTOOLS_TABDIFF_VALUE_JSON_H_
#define TABTOOLS_TABDIFF_VALUE_JSON_H_

#include <cstddef>
#include <string>

#include "texttable/schema.h"

// Appends the value at bytes (field_width(field) bytes): BYTE, WORD and
// DWORD unsigned, TINY, SHORT and INT signed, a finite FLOAT as its
// shortest text that reads back exactly ("-0.0" for minus zero), other
// FLOATs as the strings "inf", "-inf", "nan" or "nan:0x" and their bits,
// a STRING as a JSON string of its bytes up to the last one that is not 0.
void append_value_json(const s_field& field, const unsigned char* bytes, std::string* text);

// Appends size bytes as a JSON string: well-formed UTF-8 as it is, any
// other byte as the lone surrogate U+DC00 plus the byte, so every byte can
// be recovered (Python's "surrogateescape").
void append_bytes_json(const char* bytes, std::size_t size, std::string* text);

// Two upper-case hex digits per byte.
void append_hex(const unsigned char* bytes, std::size_t size, std::string* text);

#endif  // TABTOOLS_TABDIFF_VALUE_JSON_H_
