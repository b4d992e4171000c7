// Large blocks: at least the bytes asked for, whole huge pages from one
// huge page on where the system offers them, and the bytes kept when a
// block is moved to a larger one.
#include "store/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

TEST(LargeMemory, BlocksHoldWhatWasAskedAndLargeOnesWholeHugePages) {
  const std::size_t sizes[] = {1, 4096, huge_page_size - 1, huge_page_size, huge_page_size + 1,
                               5 * huge_page_size / 2};
  for (const std::size_t asked : sizes) {
    SCOPED_TRACE(asked);
    std::size_t size = asked;
    auto* block = static_cast<unsigned char*>(allocate_large(&size));
    ASSERT_NE(block, nullptr);
    EXPECT_GE(size, asked);
    if (asked >= huge_page_size && huge_pages_offered()) {
      EXPECT_EQ(size % huge_page_size, 0u);
      EXPECT_LT(size - asked, huge_page_size);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % huge_page_size, 0u);
    } else {
      EXPECT_EQ(size, asked);
    }
    block[0] = 1;
    block[size - 1] = 2;
    release_large(block, asked);
  }
}

TEST(LargeMemory, MovedBlocksKeepTheirBytes) {
  // Small to small, small to large, large to larger, larger by much.
  const struct {
    std::size_t from;
    std::size_t to;
  } moves[] = {{100, 4000},
               {65536, huge_page_size + 10},
               {huge_page_size, 3 * huge_page_size},
               {huge_page_size + 1, 9 * huge_page_size - 1}};
  for (const auto& move : moves) {
    SCOPED_TRACE(move.to);
    std::size_t size = move.from;
    auto* block = static_cast<unsigned char*>(allocate_large(&size));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < move.from; ++i) block[i] = static_cast<unsigned char>(i * 7);
    std::size_t grown_size = move.to;
    auto* grown = static_cast<unsigned char*>(reallocate_large(block, move.from, &grown_size));
    ASSERT_NE(grown, nullptr);
    EXPECT_GE(grown_size, move.to);
    bool kept = true;
    for (std::size_t i = 0; i < move.from; ++i) kept = kept && grown[i] == static_cast<unsigned char>(i * 7);
    EXPECT_TRUE(kept);
    bool fresh = true;
    for (std::size_t i = move.from; i < grown_size && move.from >= huge_page_size; ++i) fresh = fresh && grown[i] == 0;
    EXPECT_TRUE(fresh);
    if (grown_size >= huge_page_size && huge_pages_offered()) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(grown) % huge_page_size, 0u);
    }
    grown[grown_size - 1] = 1;
    release_large(grown, grown_size);
  }
}
