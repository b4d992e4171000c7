// Huge-page blocks mapped from the system where it has them; plain blocks
// elsewhere.
#include "store/large_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

bool is_large(std::size_t size) { return huge_pages_offered() && size >= huge_page_size; }

// size in whole huge pages; 0 past the largest size.
std::size_t rounded(std::size_t size) {
  const std::size_t pages = size / huge_page_size + (size % huge_page_size != 0 ? 1 : 0);
  return pages <= SIZE_MAX / huge_page_size ? pages * huge_page_size : 0;
}

#if defined(MADV_HUGEPAGE)
// Asks for huge pages over the whole ones of the first size bytes; a
// refusal leaves ordinary pages.
void advise_huge_pages(void* memory, std::size_t size) {
  ::madvise(memory, size / huge_page_size * huge_page_size, MADV_HUGEPAGE);
}

// size bytes (whole huge pages) of fresh memory on a huge-page boundary:
// a huge page more is mapped, and what lies outside the boundaries is
// given back.
void* map_aligned(std::size_t size) {
  if (size > SIZE_MAX - huge_page_size) return nullptr;
  const int protection = PROT_READ | PROT_WRITE;
  void* mapped = ::mmap(nullptr, size + huge_page_size, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + huge_page_size - 1) / huge_page_size * huge_page_size;
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::size_t tail = huge_page_size - (aligned - start);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  return reinterpret_cast<void*>(aligned);
}

// The pages of a large block of old_size bytes (whole huge pages) moved
// onto a fresh aligned block of size bytes, whose room past them stays
// fresh; nullptr, the block as it was, when that cannot be done.
void* move_pages(void* memory, std::size_t old_size, std::size_t size) {
  void* target = map_aligned(size);
  if (target == nullptr) return nullptr;
  // The pages move as one range only with one advice over all of them.
  ::madvise(memory, old_size, MADV_HUGEPAGE);
  void* moved = ::mremap(memory, old_size, size, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (moved == MAP_FAILED) {
    ::munmap(target, size);
    return nullptr;
  }
  ::madvise(moved, size, MADV_HUGEPAGE);
  return moved;
}
#else
void advise_huge_pages(void*, std::size_t) {}
void* map_aligned(std::size_t) { return nullptr; }
void* move_pages(void*, std::size_t, std::size_t) { return nullptr; }
#endif

}  // namespace

bool huge_pages_offered() {
#if defined(MADV_HUGEPAGE)
  return true;
#else
  return false;
#endif
}

void* allocate_large(std::size_t* size) {
  if (!is_large(*size)) return std::malloc(*size);
  const std::size_t whole = rounded(*size);
  void* memory = whole != 0 ? map_aligned(whole) : nullptr;
  if (memory == nullptr) return nullptr;
  // A last huge page that the block does not fill takes ordinary pages:
  // touched, it would cost memory for the room past the block.
  advise_huge_pages(memory, *size);
  *size = whole;
  return memory;
}

void* reallocate_large(void* memory, std::size_t old_size, std::size_t* size) {
  if (!is_large(old_size) && !is_large(*size)) return std::realloc(memory, *size);
  if (is_large(old_size) && is_large(*size)) {
    const std::size_t whole = rounded(*size);
    void* moved = whole != 0 ? move_pages(memory, rounded(old_size), whole) : nullptr;
    if (moved != nullptr) *size = whole;
    if (moved != nullptr || whole == 0) return moved;
  }
  // Between the two kinds, or pages that would not move: a copy.
  const std::size_t asked = *size;
  void* grown = allocate_large(size);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, memory, old_size < asked ? old_size : asked);
  release_large(memory, old_size);
  return grown;
}

void release_large(void* memory, std::size_t size) {
  if (memory == nullptr) return;
  if (!is_large(size)) {
    std::free(memory);
    return;
  }
#if defined(MADV_HUGEPAGE)
  ::munmap(memory, rounded(size));
#endif
}
