// Advice to the system about the store's large blocks of memory.
#ifndef TABTOOLS_STORE_MEMORY_ADVICE_H_
#define TABTOOLS_STORE_MEMORY_ADVICE_H_

#include <cstddef>

// The size of a huge page where the system offers them.
constexpr std::size_t huge_page_size = std::size_t{1} << 21;

// Asks the system to back the whole huge pages inside the size bytes at
// memory with huge pages, so that a block touched once costs one page fault
// per 2 MiB instead of one per 4 KiB. Only advice: where the system has no
// such pages, or refuses, nothing changes, and the memory stays valid as it
// was. Blocks smaller than a huge page are left alone.
void advise_huge_pages(void* memory, std::size_t size);

#endif  // TABTOOLS_STORE_MEMORY_ADVICE_H_
