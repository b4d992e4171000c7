// The fixed-width integer types every file of the store speaks in.
#ifndef TABTOOLS_STORE_TYPES_H_
#define TABTOOLS_STORE_TYPES_H_

#include <cstdint>

using tiny = std::int8_t;
using byte = std::uint8_t;
using word = std::uint16_t;
using dword = std::uint32_t;

#endif  // TABTOOLS_STORE_TYPES_H_
