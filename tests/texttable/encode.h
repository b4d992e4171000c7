// The converter's encoding of one value, as the tests of its reverse use it.
#ifndef TABTOOLS_TESTS_TEXTTABLE_ENCODE_H_
#define TABTOOLS_TESTS_TEXTTABLE_ENCODE_H_

#include <string>
#include <vector>

#include "texttable/schema.h"

// The field_width(field) bytes that the converter stores for text.
std::vector<unsigned char> encode(const s_field& field, const std::string& text);

#endif  // TABTOOLS_TESTS_TEXTTABLE_ENCODE_H_
