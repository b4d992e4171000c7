// The table file's header: one layout for the store's loader, the
// converter's writer and every reader. Installed with the store's headers,
// so it needs nothing but the standard library.
#ifndef TABTOOLS_COMMON_TABLE_HEADER_H_
#define TABTOOLS_COMMON_TABLE_HEADER_H_

#include <cstdint>

// Table file (.dbt): this header, then records of f_length bytes back to
// back up to the end of the file. Little-endian, packed:
//   0  u16 f_length     bytes per record, 1 to 65,535
//   2  u8  f_tableID    table of every record, 0 to 254
//   3  u8  f_reserved1  0
//   4  u16 f_reserved2  0
//   6  u16 f_reserved3  0
struct fs_dbtable_header {
  std::uint16_t f_length;
  std::uint8_t f_tableID;
  std::uint8_t f_reserved1;
  std::uint16_t f_reserved2;
  std::uint16_t f_reserved3;
};
using fs_dbt_header = fs_dbtable_header;
constexpr unsigned dbt_header_size = 8;

inline fs_dbtable_header decode_table_header(const unsigned char* p) {
  const auto u16 = [p](int at) { return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8)); };
  return {u16(0), p[2], p[3], u16(4), u16(6)};
}

inline void encode_table_header(const fs_dbtable_header& header, unsigned char* p) {
  const auto put = [p](int at, std::uint16_t v) {
    p[at] = static_cast<unsigned char>(v);
    p[at + 1] = static_cast<unsigned char>(v >> 8);
  };
  put(0, header.f_length);
  p[2] = header.f_tableID;
  p[3] = header.f_reserved1;
  put(4, header.f_reserved2);
  put(6, header.f_reserved3);
}

#endif  // TABTOOLS_COMMON_TABLE_HEADER_H_
