// Reading and writing text eight bytes at a time.
#ifndef TABTOOLS_TEXTTABLE_WORD_SCAN_H_
#define TABTOOLS_TEXTTABLE_WORD_SCAN_H_

#include <cstdint>
#include <cstring>

inline std::uint64_t load_word(const void* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline void store_word(void* p, std::uint64_t word) { std::memcpy(p, &word, sizeof word); }

// True when some byte of word is c: a zero byte in x shows in x - ones
// under a clear high bit of x, and only then.
inline bool holds_byte(std::uint64_t word, char c) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  const std::uint64_t x = word ^ (ones * static_cast<unsigned char>(c));
  return ((x - ones) & ~x & highs) != 0;
}

#endif  // TABTOOLS_TEXTTABLE_WORD_SCAN_H_
