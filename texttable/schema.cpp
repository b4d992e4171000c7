// The field types' keywords and widths.
#include "texttable/schema.h"

// Both tables are indexed by type code, so their entries must keep the order of e_field_type.
const char* const type_keyword[type_count] = {"BYTE",  "WORD", "DWORD", "TINY",
                                              "SHORT", "INT",  "FLOAT", "STRING"};
const std::int8_t typesize[type_count] = {1, 2, 4, 1, 2, 4, 4, -1};

std::uint32_t field_width(const s_field& field) {
  const std::uint32_t size = static_cast<std::uint32_t>(field.size);
  // A STRING declared with length 10 takes 11 bytes.
  return field.type == type_string ? size + 1 : size;
}
