// The archive file (.dba): its layout, sizes and limits, with its encoding.
// Only the store writes and loads it; the other readers check it through
// this one header. Installed with the store's headers, so it needs nothing
// but the standard library.
#ifndef TABTOOLS_COMMON_ARCHIVE_FORMAT_H_
#define TABTOOLS_COMMON_ARCHIVE_FORMAT_H_

#include <cstdint>

#include "little_endian.h"
#include "store_limits.h"

// The header, then f_nb_entry times an entry record followed by its
// f_length data bytes; nothing follows the last entry's data.
// Little-endian, packed:
//   0  u32 f_nb_entry   number of entries
//   4  u32 f_reserved1  0
//   8  u32 f_reserved2  0
//   12 u32 f_reserved3  0
//   16 the first entry record
struct fs_dbarchive_header {
  std::uint32_t f_nb_entry;
  std::uint32_t f_reserved1;
  std::uint32_t f_reserved2;
  std::uint32_t f_reserved3;
};
constexpr unsigned dba_header_size = 16;

// An entry record:
//   0  u8  f_table      table of the entry, 0 to 254 (not free_tableID)
//   1  u8  f_reserved   0
//   2  u16 f_key        key of the entry within its table
//   4  u16 f_length     data bytes that follow, 0 to largest_entry_length
//   6  the data
// The source of the entries is not stored: the loader gives them one.
struct fs_dbarchive_entry {
  std::uint8_t f_table;
  std::uint8_t f_reserved;
  std::uint16_t f_key;
  std::uint16_t f_length;
};
constexpr unsigned dba_entry_size = 6;
static_assert(largest_entry_length <= UINT16_MAX, "an entry's length fits f_length");

// Decodes the dba_header_size bytes at p.
inline fs_dbarchive_header decode_archive_header(const std::uint8_t* p) {
  return {get_u32(p), get_u32(p + 4), get_u32(p + 8), get_u32(p + 12)};
}

// Encodes header into the dba_header_size bytes at p.
inline void encode_archive_header(const fs_dbarchive_header& header, std::uint8_t* p) {
  put_u32(p, header.f_nb_entry);
  put_u32(p + 4, header.f_reserved1);
  put_u32(p + 8, header.f_reserved2);
  put_u32(p + 12, header.f_reserved3);
}

// Decodes the dba_entry_size bytes at p.
inline fs_dbarchive_entry decode_archive_entry(const std::uint8_t* p) {
  return {p[0], p[1], get_u16(p + 2), get_u16(p + 4)};
}

// Encodes entry into the dba_entry_size bytes at p.
inline void encode_archive_entry(const fs_dbarchive_entry& entry, std::uint8_t* p) {
  p[0] = entry.f_table;
  p[1] = entry.f_reserved;
  put_u16(p + 2, entry.f_key);
  put_u16(p + 4, entry.f_length);
}

#endif  // TABTOOLS_COMMON_ARCHIVE_FORMAT_H_
