// A mapped input file that another process cuts short while it is read:
// a read past its new end raises SIGBUS, which would end the program.
#ifndef TABTOOLS_COMMON_MAPPING_GUARD_H_
#define TABTOOLS_COMMON_MAPPING_GUARD_H_

#include <cstddef>

// Watches the mapping [begin, begin + size): a read that finds its pages
// gone gets zero bytes instead, and the mapping is marked cut short. The
// caller must not trust bytes read from a mapping once it is marked.
// False when no more mappings can be watched (or the handler cannot be
// installed): the caller must not read the mapping then.
bool guard_mapping(const void* begin, std::size_t size);
// Ends the watch, before the mapping is released.
void unguard_mapping(const void* begin);
// Whether a read of the watched mapping at begin found its pages gone.
bool mapping_cut_short(const void* begin);

#endif  // TABTOOLS_COMMON_MAPPING_GUARD_H_
