// The converter's encoding of one value, through its own number readers.
#include "tests/tabdump/encode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tabconv/tabconv.h"

// Starts from a zeroed buffer of the field's width, then fills it with either copied text or a
// number's low bytes.
std::vector<unsigned char> encode(const s_field& field, const std::string& text) {
  std::vector<unsigned char> bytes(field_width(field), 0);
  if (field.type == type_string) {
    // Stops one byte short, so the last stays zero and longer text is cut.
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size() - 1));
    return bytes;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(text_to_long(text.c_str()));
  if (field.type == type_float) {
    const float value = text_to_float(text.c_str());
    std::memcpy(&bits, &value, sizeof bits);
  }
  // Lowest byte first, whatever the host's order: 258 in two bytes gives 2, 1.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  return bytes;
}
