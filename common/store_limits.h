// The store's limits, which both file formats and the converter keep too.
// Installed with the store's headers, so it needs nothing but the standard
// library.
#ifndef TABTOOLS_COMMON_STORE_LIMITS_H_
#define TABTOOLS_COMMON_STORE_LIMITS_H_

#include <cstdint>

// The most bytes one entry holds (its length is 16 bits). A table file's
// record and an archive entry's data are each one entry.
constexpr std::uint32_t largest_entry_length = 65535;

// The keys one table has under one source (a key is 16 bits): a table file
// of more records cannot be loaded whole.
constexpr std::uint32_t nb_keys_per_table = 65536;

// The table ID of the store's free slots. No entry carries it, so a file's
// table IDs run from 0 to 254.
constexpr std::uint8_t free_tableID = 255;

#endif  // TABTOOLS_COMMON_STORE_LIMITS_H_
