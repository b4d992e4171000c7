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

// The high bits of word's bytes that are c, the lowest exactly: a zero
// byte in x shows in x - ones under a clear high bit of x; a borrow from it
// may mark bytes above it too.
inline std::uint64_t byte_marks(std::uint64_t word, char c) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  const std::uint64_t x = word ^ (ones * static_cast<unsigned char>(c));
  return (x - ones) & ~x & highs;
}

// True when some byte of word is c.
inline bool holds_byte(std::uint64_t word, char c) { return byte_marks(word, c) != 0; }

// The index of the lowest set bit of bits, which is not 0.
inline int first_set_bit(std::uint64_t bits) {
#if defined(__GNUC__)
  return __builtin_ctzll(bits);
#else
  int at = 0;
  while ((bits & 1u) == 0) {
    bits >>= 1;
    ++at;
  }
  return at;
#endif
}

// The index of the lowest byte of marks with its high bit set; 8 for none.
inline int first_marked_byte(std::uint64_t marks) {
  return marks == 0 ? 8 : first_set_bit(marks) >> 3;
}

#endif  // TABTOOLS_TEXTTABLE_WORD_SCAN_H_
