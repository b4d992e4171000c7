// The converter's encoding of one value, as texttable gives it.
#include "tests/texttable/encode.h"

#include "texttable/value_encoding.h"

std::vector<unsigned char> encode(const s_field& field, const std::string& text) {
  std::vector<unsigned char> bytes(field_width(field), 0);
  encode_value(field, text.c_str(), bytes.data());
  return bytes;
}
