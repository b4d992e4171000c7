// A line's separators found, runs of spaces and digits measured and up to
// eight digits read, a word at a time and without a branch on lengths or
// places.
//
// Separators. Each byte of a word equal to ';' is zero after an exclusive or
// with ';' in every byte; adding 0x7F to the low seven bits of a byte sets
// its high bit unless they are all zero, and within the byte, so the bytes
// that stay clear of high bits are exactly the separators. One
// multiplication gathers the eight high bits into the top byte (each lands
// at a place no other product reaches, so nothing carries), and eight words
// make one bit per byte of 64 (with SSE2, four compares of 16 bytes do). The separators are then taken lowest first,
// each in two instructions, however the values between them read.
//
// Digits. A word of eight text bytes, loaded little-endian, holds the first
// byte in its lowest bits. Subtracting '0' from every byte leaves a digit's
// value in its byte; any other byte comes out at 10 or more, or wraps past
// 0x7F, so that after adding 0x76 (or already) its high bit is set. A borrow
// or carry starts only at such a byte and runs only upward, into later
// bytes, so the lowest high bit set marks the first byte that is no digit,
// and its index is the number of digits. Shifted to the top of the word, the
// digits have zero digits below them, and three multiplications add them up
// pairwise: 10a + b in each 16 bits, 100ab + cd in each 32, 10000abcd + efgh
// in the top half, which is the value. When the count is known, as for a
// value that ends at its separator, the marks of its bytes, shifted to the
// top, must all be clear: the lowest mark is exact, so a non-digit among
// them always shows.
//
// Pairs (SSE2). Two values whose 8 bytes before their ends are readable are
// read at once, each in a 64-bit lane loaded to end at its value's end: no
// shift then moves the digits to the top. Per byte, without carries, the
// lanes mark digits; shifts of the marks down the lanes find the run of
// digits at each top, and the pairwise sums of top_digits_value() become
// one multiplication each for both lanes (16-bit products, pairwise 16-bit
// sums into 32 bits, a 32-bit product into 64).
//
// Lines. One read of 64 bytes marks both the separators and the line feeds:
// the lowest feed ends the line, and the separators below it are its own,
// so a short line needs no search for its end.
//
// Example: "1234;   " gives 1 2 3 4 11 ... (';' is 0x3B): four digits.
// Shifted left by 32 bits the bytes are 0 0 0 0 1 2 3 4; the pairs give
// 0 0 12 34, the quads 0 1234, and the top half 1234.
#ifndef TABTOOLS_TEXTTABLE_PLAIN_SCAN_H_
#define TABTOOLS_TEXTTABLE_PLAIN_SCAN_H_

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "texttable/word_scan.h"

// One bit per byte of the 64 at block that is ';', lowest bit first; only
// the 16 bytes that start before stop are read, and those may reach 15
// bytes past it.
inline std::uint64_t separator_bits(const char* block, const char* stop) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  const __m128i separators = _mm_set1_epi8(';');
  for (int part = 0; part < 4 && block + 16 * part < stop; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, separators)));
    bits |= static_cast<std::uint64_t>(found) << (16 * part);
  }
#else
  constexpr std::uint64_t separators = 0x3B3B3B3B3B3B3B3Bu;
  constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Fu;
  constexpr std::uint64_t gather = 0x0102040810204080u;
  for (int word = 0; word < 8 && block + 8 * word < stop; ++word) {
    const std::uint64_t other = load_word(block + 8 * word) ^ separators;
    const std::uint64_t marks = ~(((other & lows) + lows) | other) & ~lows;
    bits |= ((marks >> 7) * gather >> 56) << (8 * word);
  }
#endif
  return bits;
}

// One bit per byte of the 64 at block for the separators (';') and for the
// line feeds, in one read of the bytes; all 64 must be readable.
struct s_line_marks {
  std::uint64_t separators;
  std::uint64_t feeds;
};

inline s_line_marks line_marks(const char* block) {
  s_line_marks marks = {0, 0};
#if defined(__SSE2__)
  const __m128i separators = _mm_set1_epi8(';');
  const __m128i feeds = _mm_set1_epi8('\n');
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const auto separator =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, separators)));
    const auto feed = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feeds)));
    marks.separators |= static_cast<std::uint64_t>(separator) << (16 * part);
    marks.feeds |= static_cast<std::uint64_t>(feed) << (16 * part);
  }
#else
  constexpr std::uint64_t gather = 0x0102040810204080u;
  for (int word = 0; word < 8; ++word) {
    const std::uint64_t bytes = load_word(block + 8 * word);
    // byte_marks() may mark a byte above a found one: only the lowest feed
    // is used, and separators are only marked exactly, as separator_bits().
    const std::uint64_t feed = byte_marks(bytes, '\n');
    marks.feeds |= ((feed >> 7) * gather >> 56) << (8 * word);
  }
  marks.separators = separator_bits(block, block + 64);
#endif
  return marks;
}

// The separators of the bits of a line's s_line_marks, the line ending at
// end, in their order.
class SeparatorBits {
 public:
  SeparatorBits(const char* block, const char* end, std::uint64_t bits)
      : p_block(block), p_end(end), p_bits(bits) {}

  // The next ';', or end when none is left.
  const char* next() {
    if (p_bits == 0) return p_end;
    const char* found = p_block + first_set_bit(p_bits);
    p_bits &= p_bits - 1;
    return found;
  }

 private:
  const char* const p_block;
  const char* const p_end;
  std::uint64_t p_bits;
};

// The separators of [begin, end) in their order.
class SeparatorScan {
 public:
  // end and the 16 bytes after it must be readable, as after a line of a
  // LineReader.
  SeparatorScan(const char* begin, const char* end)
      : p_block(begin), p_end(end), p_bits(separator_bits(begin, end + 1)) {}

  // The next ';', or end when none is left.
  const char* next() {
    while (p_bits == 0) {
      p_block += 64;
      if (p_block >= p_end) return p_end;
      p_bits = separator_bits(p_block, p_end + 1);
    }
    const char* found = p_block + first_set_bit(p_bits);
    p_bits &= p_bits - 1;
    return found < p_end ? found : p_end;
  }

 private:
  const char* p_block;
  const char* const p_end;
  std::uint64_t p_bits;
};

// The spaces (' ' only) at p, at most 8; p and the 7 bytes after it must be
// readable.
inline int leading_spaces(const char* p) {
  constexpr std::uint64_t spaces = 0x2020202020202020u;
  const std::uint64_t other = load_word(p) ^ spaces;
  // A byte that is not a space is not zero: its high bit, or one below it
  // carried up by adding 0x7F, marks it.
  constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Fu;
  return first_marked_byte((((other & lows) + lows) | other) & ~lows);
}

// Eight bytes of text less '0' in each: digits become their values.
inline std::uint64_t text_digits(std::uint64_t text) {
  constexpr std::uint64_t zeros = 0x3030303030303030u;
  return text - zeros;
}

// The eight bytes at p as text_digits().
inline std::uint64_t digit_word(const char* p) { return text_digits(load_word(p)); }

// The digits at the start of a digit_word(), 0 to 8; 8 when more may follow.
inline int digit_count(std::uint64_t digits) {
  constexpr std::uint64_t past_nine = 0x7676767676767676u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  return first_marked_byte((digits | (digits + past_nine)) & highs);
}

// The value of digits at the top of a word, zero digits below them.
inline std::uint32_t top_digits_value(std::uint64_t digits) {
  digits = (digits & 0x0F0F0F0F0F0F0F0Fu) * 2561 >> 8;
  digits = (digits & 0x00FF00FF00FF00FFu) * 6553601 >> 16;
  digits = (digits & 0x0000FFFF0000FFFFu) * 42949672960001u >> 32;
  return static_cast<std::uint32_t>(digits);
}

// The value of the first count digits of a digit_word(), count 0 to 8.
inline std::uint32_t digits_value(std::uint64_t digits, int count) {
  const std::uint64_t kept = count == 0 ? 0 : ~std::uint64_t{0};
  return top_digits_value((digits << ((64 - 8 * count) & 63)) & kept);
}

// The shift that moves the first count bytes of a word, count 1 to 8, to
// its top.
inline unsigned bytes_to_top(std::ptrdiff_t count) {
  return static_cast<unsigned>(64 - 8 * count) & 63;
}

// True when the first count bytes of a digit_word() are all digits, count
// 1 to 8: a byte that is no digit marks itself, or one below it does.
inline bool all_digits(std::uint64_t digits, unsigned to_top) {
  constexpr std::uint64_t past_nine = 0x7676767676767676u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  return (((digits | (digits + past_nine)) & highs) << to_top) == 0;
}

// The decimal digits at the start of a word of text.
struct s_digits {
  int count;            // 0 to 8; 8 when more may follow
  std::uint32_t value;  // of those digits
};

inline s_digits read_digits(const char* p) {
  const std::uint64_t digits = digit_word(p);
  const int count = digit_count(digits);
  return {count, digits_value(digits, count)};
}

#if defined(__SSE2__) && defined(__x86_64__)
#define TABTOOLS_INTEGER_PAIRS 1
// Two integers, each with its sign; or a decimal, its whole digits with
// their sign and its fraction, digits alone.
enum class e_digit_pair { integers, decimal };

struct s_digit_pair {
  // Each integer with its sign; of a decimal, the whole digits' and the
  // fraction's magnitudes.
  std::int64_t value[2];
  // The bytes that make a lane no plain value: below its digits, one that
  // is no space, nor the sign directly below them; a digit of the run
  // outside the value; the lane's top byte no digit; of a decimal's
  // fraction, a byte that is no digit of its run.
  int wrong;
  bool negative;  // a decimal's '-'
};

// The digits of each lane of x (bytes less '0') outside below, as values.
inline __m128i lane_values(__m128i x, __m128i below) {
  __m128i d = _mm_andnot_si128(below, x);
  d = _mm_srli_epi16(_mm_mullo_epi16(d, _mm_set1_epi16(2561)), 8);
  d = _mm_madd_epi16(d, _mm_set1_epi32(0x00010064));
  return _mm_add_epi64(_mm_mul_epu32(d, _mm_set1_epi32(10000)), _mm_srli_epi64(d, 32));
}

// The lanes of d negated where minus holds a byte of a '-'.
inline __m128i with_signs(__m128i d, __m128i minus) {
  // A lane with its '-' sums to 255, else 0: all of its bits set, or none.
  const __m128i zero = _mm_setzero_si128();
  const __m128i signs = _mm_cmpgt_epi32(_mm_sad_epu8(minus, zero), zero);
  const __m128i lanes = _mm_shuffle_epi32(signs, _MM_SHUFFLE(2, 2, 0, 0));
  return _mm_sub_epi64(_mm_xor_si128(d, lanes), lanes);
}

// Two runs of digits read at once, each in the length bytes before its end,
// 1 to 8 of them. Each one's word is loaded to end at its end, one to a
// 64-bit lane, so that its digits lie at the lane's top: shifts within the
// lanes mark every byte at or below the highest one that is no digit, and
// the rest are the digits, read pairwise as top_digits_value() reads them,
// by one multiplication each for 2, 4 and 8 digits. Example: " -42;" gives
// the lane bytes x x x x ' ' '-' '4' '2' (x before the value): the marks
// cover the low six bytes, the '-' is the highest of them.
template <e_digit_pair kind>
[[gnu::always_inline]] inline s_digit_pair digit_pair(const char* end0, std::ptrdiff_t length0,
                                                      const char* end1,
                                                      std::ptrdiff_t length1) {
  static constexpr std::uint64_t value_bytes[9] = {
      0, 0xFF00000000000000u, 0xFFFF000000000000u, 0xFFFFFF0000000000u, 0xFFFFFFFF00000000u,
      0xFFFFFFFFFF000000u, 0xFFFFFFFFFFFF0000u, 0xFFFFFFFFFFFFFF00u, 0xFFFFFFFFFFFFFFFFu};
  const auto load = [](const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); };
  const __m128i words = _mm_unpacklo_epi64(load(end0 - 8), load(end1 - 8));
  const __m128i value =
      _mm_unpacklo_epi64(load(value_bytes + length0), load(value_bytes + length1));
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i x = _mm_xor_si128(words, _mm_set1_epi8('0'));
  const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(9)), x);
  __m128i below = _mm_andnot_si128(digit, ones);
  below = _mm_or_si128(below, _mm_srli_epi64(below, 8));
  below = _mm_or_si128(below, _mm_srli_epi64(below, 16));
  below = _mm_or_si128(below, _mm_srli_epi64(below, 32));
  const __m128i edge = _mm_and_si128(_mm_andnot_si128(_mm_srli_epi64(below, 8), below), value);
  const __m128i minus = _mm_and_si128(_mm_cmpeq_epi8(words, _mm_set1_epi8('-')), edge);
  const __m128i plus = _mm_and_si128(_mm_cmpeq_epi8(words, _mm_set1_epi8('+')), edge);
  const __m128i allowed =
      _mm_or_si128(_mm_cmpeq_epi8(words, _mm_set1_epi8(' ')), _mm_or_si128(minus, plus));
  // below is all but the run; the top byte of a lane is in the run unless
  // it is marked itself.
  const __m128i tops = _mm_set_epi64x(INT64_MIN, INT64_MIN);
  __m128i wrong = _mm_or_si128(_mm_andnot_si128(allowed, _mm_and_si128(below, value)),
                               _mm_andnot_si128(below, _mm_andnot_si128(value, ones)));
  wrong = _mm_or_si128(wrong, _mm_and_si128(below, tops));
  if (kind == e_digit_pair::decimal) {
    wrong = _mm_or_si128(wrong, _mm_and_si128(_mm_and_si128(below, value),
                                              _mm_set_epi64x(-1, 0)));
  }
  __m128i d = lane_values(x, below);
  s_digit_pair pair;
  pair.negative = false;
  if (kind == e_digit_pair::integers) {
    d = with_signs(d, minus);
  } else {
    pair.negative = _mm_movemask_epi8(minus) != 0;
  }
  pair.value[0] = _mm_cvtsi128_si64(d);
  pair.value[1] = _mm_cvtsi128_si64(_mm_unpackhi_epi64(d, d));
  pair.wrong = _mm_movemask_epi8(wrong);
  return pair;
}

// Two plain integers, each spaces, a sign, then one to eight digits in the
// length bytes before its end (the 8 bytes before each end readable, the
// byte before each value no digit, as a separator or a line feed is).
// Returns false unless both are such values (the values then unspecified).
[[gnu::always_inline]] inline bool plain_integer_pair(const char* end0, std::ptrdiff_t length0,
                                                      const char* end1, std::ptrdiff_t length1,
                                                      std::int64_t* value0,
                                                      std::int64_t* value1) {
  // Lengths 1 to 8 are 0 to 7 less one: no bit above the lowest three.
  if ((static_cast<std::size_t>(length0 - 1) | static_cast<std::size_t>(length1 - 1)) >= 8) {
    return false;
  }
  const s_digit_pair pair = digit_pair<e_digit_pair::integers>(end0, length0, end1, length1);
  *value0 = pair.value[0];
  *value1 = pair.value[1];
  return pair.wrong == 0;
}

#endif

#endif  // TABTOOLS_TEXTTABLE_PLAIN_SCAN_H_
