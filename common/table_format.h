// The table file (.dbt): its layout, sizes and limits, with its encoding.
// The converter writes it, the store loads it, every other reader checks
// it through this one header. Installed with the store's headers, so it
// needs nothing but the standard library.
#ifndef TABTOOLS_COMMON_TABLE_FORMAT_H_
#define TABTOOLS_COMMON_TABLE_FORMAT_H_

#include <cstdint>

#include "little_endian.h"
#include "store_limits.h"

// The header, then records of f_length bytes back to back up to the end of
// the file; their number is stored nowhere but in the size. Little-endian,
// packed:
//   0  u16 f_length     bytes per record, 1 to largest_entry_length
//   2  u8  f_tableID    table of every record, 0 to 254 (not free_tableID)
//   3  u8  f_reserved1  0
//   4  u16 f_reserved2  0
//   6  u16 f_reserved3  0
//   8  record k at 8 + k * f_length
// Record k becomes key first + k of its table, so a file of more than
// nb_keys_per_table records cannot be loaded whole.
struct fs_dbtable_header {
  std::uint16_t f_length;
  std::uint8_t f_tableID;
  std::uint8_t f_reserved1;
  std::uint16_t f_reserved2;
  std::uint16_t f_reserved3;
};
using fs_dbt_header = fs_dbtable_header;
constexpr unsigned dbt_header_size = 8;
static_assert(largest_entry_length <= UINT16_MAX, "a record length fits f_length");

// Decodes the dbt_header_size bytes at p.
inline fs_dbtable_header decode_table_header(const std::uint8_t* p) {
  return {get_u16(p), p[2], p[3], get_u16(p + 4), get_u16(p + 6)};
}

// Encodes header into the dbt_header_size bytes at p.
inline void encode_table_header(const fs_dbtable_header& header, std::uint8_t* p) {
  put_u16(p, header.f_length);
  p[2] = header.f_tableID;
  p[3] = header.f_reserved1;
  put_u16(p + 4, header.f_reserved2);
  put_u16(p + 6, header.f_reserved3);
}

#endif  // TABTOOLS_COMMON_TABLE_FORMAT_H_
