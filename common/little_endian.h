// Little-endian encoding of the file formats, independent of the host.
#ifndef TABTOOLS_COMMON_LITTLE_ENDIAN_H_
#define TABTOOLS_COMMON_LITTLE_ENDIAN_H_

#include <cstdint>

// Values pass through shifts one byte at a time, low byte first, so p needs no alignment:
// 0x11223344 is stored as 44 33 22 11.
inline void put_u16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void put_u32(unsigned char* p, std::uint32_t v) {
  put_u16(p, static_cast<std::uint16_t>(v));
  put_u16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

inline std::uint16_t get_u16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t get_u32(const unsigned char* p) {
  // Widened before the shift, since a high half of 0x8000 or more would overflow int.
  return get_u16(p) | (std::uint32_t{get_u16(p + 2)} << 16);
}

#endif  // TABTOOLS_COMMON_LITTLE_ENDIAN_H_
