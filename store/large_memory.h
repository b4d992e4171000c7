// Large blocks of the store's memory, laid out for huge pages.
#ifndef TABTOOLS_STORE_LARGE_MEMORY_H_
#define TABTOOLS_STORE_LARGE_MEMORY_H_

#include <cstddef>

// The size of a huge page where the system offers them.
constexpr std::size_t huge_page_size = std::size_t{1} << 21;

// Whether this system offers huge pages, and large blocks are laid out
// for them.
bool huge_pages_offered();

// Memory for at least *size bytes, to be released with release_large;
// nullptr, *size unchanged, when it cannot be had. Where the system offers
// huge pages, a block of a huge page or more is mapped from the system by
// itself, in whole huge pages (*size then tells how many bytes it has), on
// a huge-page boundary, and the system asked to back it with huge pages: a
// block touched once then costs one page fault per 2 MiB instead of one
// per 4 KiB. That is only advice: where the system refuses, the block
// serves as well. Room never touched costs no memory either way.
void* allocate_large(std::size_t* size);

// Memory for at least *size bytes in place of memory (from these
// functions, of old_size bytes as asked or as told), holding its bytes;
// memory is then released. nullptr, memory and *size unchanged, when the
// new block cannot be had. A large block grows by moving its pages, not
// its bytes: nothing is copied, and only the new room is fresh memory.
void* reallocate_large(void* memory, std::size_t old_size, std::size_t* size);

// Releases memory from these functions, of size bytes as asked or as told.
void release_large(void* memory, std::size_t size);

#endif  // TABTOOLS_STORE_LARGE_MEMORY_H_
