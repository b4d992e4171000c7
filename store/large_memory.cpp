// Huge-page blocks where the system has them; plain blocks elsewhere.
#include "store/large_memory.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

bool is_large(std::size_t size) { return huge_pages_offered() && size >= huge_page_size; }

// Asks for huge pages over a whole block of its own; a refusal leaves
// ordinary pages.
void advise_huge_pages(void* memory, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  ::madvise(memory, size, MADV_HUGEPAGE);
#else
  static_cast<void>(memory);
  static_cast<void>(size);
#endif
}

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
  const std::size_t rounded = (*size + huge_page_size - 1) / huge_page_size * huge_page_size;
  if (rounded < *size) return nullptr;
  // Advice reaches whole pages, so the block must not share one with
  // other memory: it starts and ends on a huge-page boundary. Without such
  // a block the memory serves as it comes.
  void* memory = std::aligned_alloc(huge_page_size, rounded);
  if (memory == nullptr) return std::malloc(*size);
  advise_huge_pages(memory, rounded);
  *size = rounded;
  return memory;
}

void* reallocate_large(void* memory, std::size_t old_size, std::size_t* size) {
  if (!is_large(*size)) return std::realloc(memory, *size);
  // A move by hand: realloc keeps no alignment.
  void* grown = allocate_large(size);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, memory, old_size < *size ? old_size : *size);
  std::free(memory);
  return grown;
}
