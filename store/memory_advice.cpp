// Huge-page advice where the system has it; nothing elsewhere.
#include "store/memory_advice.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void advise_huge_pages(void* memory, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  // Only the aligned huge pages inside the block: advice on a page the
  // block shares with other memory would reach that memory too.
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (start + huge_page_size - 1) & ~(std::uintptr_t{huge_page_size} - 1);
  const std::uintptr_t end = (start + size) & ~(std::uintptr_t{huge_page_size} - 1);
  if (first >= end) return;
  // A refusal leaves ordinary pages, which serve as well.
  ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  static_cast<void>(memory);
  static_cast<void>(size);
#endif
}
