// What a text table's header sections declare: fields, table ID, constants.
#ifndef TABTOOLS_TEXTTABLE_SCHEMA_H_
#define TABTOOLS_TEXTTABLE_SCHEMA_H_

#include <cstdint>

#include "common/store_limits.h"

constexpr int max_fields = 100;
constexpr int max_strings = 200;
constexpr int name_chars = 99;  // longest constant name
constexpr int text_chars = 14;  // longest replacement text
constexpr int type_count = 8;
// A record is one entry of the store.
constexpr std::uint32_t max_entry_bytes = largest_entry_length;

// Type codes, as the debug listing shows them.
enum e_field_type : std::int8_t {
  type_byte = 0,
  type_word = 1,
  type_dword = 2,
  type_tiny = 3,
  type_short = 4,
  type_int = 5,
  type_float = 6,
  type_string = 7
};
extern const char* const type_keyword[type_count];  // "BYTE" ... "STRING"
// Bytes of a value by type code; a STRING's width comes from its declaration.
extern const std::int8_t typesize[type_count];  // 1,2,4,1,2,4,4,-1

// size is wider than the 16 bits a record length needs so that a STRING
// length up to 65534 keeps its true value and larger ones can be refused.
struct s_field {
  std::int8_t type;   // an e_field_type
  std::int32_t size;  // bytes of the value; for STRING the declared length n
};

struct s_constr {
  char str[name_chars + 1];    // name
  char value[text_chars + 1];  // replacement text
};

struct s_schema {
  s_field field[max_fields];
  std::int16_t nb_field;
  std::uint32_t entry_size;  // record length in bytes
  std::uint8_t tableID;
  s_constr constr[max_strings];
  std::uint16_t nb_string;
};

// Bytes the field takes in a record: size, plus the zero byte of a STRING.
std::uint32_t field_width(const s_field& field);

#endif  // TABTOOLS_TEXTTABLE_SCHEMA_H_
