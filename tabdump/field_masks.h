// A STRING field of 16 to 64 bytes read sixteen bytes at a time: copied,
// with one bit per byte for its zero bytes and for the bytes a format
// looks for.
#ifndef TABTOOLS_TABDUMP_FIELD_MASKS_H_
#define TABTOOLS_TABDUMP_FIELD_MASKS_H_

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

// The fields whose bytes fit in the masks' 64 bits, read in whole pieces
// of sixteen.
constexpr std::size_t masked_field_min = 16;
constexpr std::size_t masked_field_max = 64;

// Bit i stands for byte i of the field.
struct s_field_masks {
  std::uint64_t zeros;
  std::uint64_t marked;  // bytes equal to one of the four looked for
};

// One bit per byte of chunk equal to one of a, b, c and d.
inline unsigned marked_bytes(__m128i chunk, char a, char b, char c, char d) {
  const __m128i found =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(a)), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(b))),
                   _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(d))));
  return static_cast<unsigned>(_mm_movemask_epi8(found));
}

// Copies the width bytes at bytes (masked_field_min to masked_field_max)
// to out, sixteen at a time, the last ones ending with the field (they may
// overlap), and returns their masks for a, b, c and d.
inline s_field_masks copy_with_masks(const unsigned char* bytes, std::size_t width, char* out, char a,
                                     char b, char c, char d) {
  s_field_masks masks{0, 0};
  for (std::size_t i = 0;; i += 16) {
    const std::size_t at = i + 16 <= width ? i : width - 16;
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), chunk);
    const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_setzero_si128())));
    masks.zeros |= std::uint64_t{zeros} << at;
    masks.marked |= std::uint64_t{marked_bytes(chunk, a, b, c, d)} << at;
    if (at + 16 >= width) return masks;
  }
}

// The bits of the first count bytes (at most 64).
inline std::uint64_t low_bytes(std::size_t count) {
  return count == 0 ? 0 : ~std::uint64_t{0} >> (64 - count);
}

#endif  // __SSE2__

#endif  // TABTOOLS_TABDUMP_FIELD_MASKS_H_
