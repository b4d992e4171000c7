// Texts of values: each converts back into the bytes it was made from.
#include "texttable/value_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "texttable/value_encoding.h"
#include "tests/texttable/encode.h"

namespace {

struct s_case {
  s_field field;
  std::vector<unsigned char> bytes;
  const char* text;
  e_value_loss loss;
};

constexpr s_field byte_field{type_byte, 1};
constexpr s_field word_field{type_word, 2};
constexpr s_field dword_field{type_dword, 4};
constexpr s_field tiny_field{type_tiny, 1};
constexpr s_field short_field{type_short, 2};
constexpr s_field int_field{type_int, 4};
constexpr s_field float_field{type_float, 4};
constexpr s_field string4_field{type_string, 4};

const s_case cases[] = {
    {byte_field, {0x00}, "0", e_value_loss::none},
    {byte_field, {0xFF}, "255", e_value_loss::none},
    {tiny_field, {0x80}, "-128", e_value_loss::none},
    {tiny_field, {0x7F}, "127", e_value_loss::none},
    {word_field, {0xFF, 0xFF}, "65535", e_value_loss::none},
    {short_field, {0xFF, 0xFF}, "-1", e_value_loss::none},
    {short_field, {0x00, 0x80}, "-32768", e_value_loss::none},
    {int_field, {0x00, 0x00, 0x00, 0x80}, "-2147483648", e_value_loss::none},
    {int_field, {0xFF, 0xFF, 0xFF, 0x7F}, "2147483647", e_value_loss::none},
    {dword_field, {0xFF, 0xFF, 0xFF, 0x7F}, "2147483647", e_value_loss::none},
    {dword_field, {0xFF, 0xFF, 0xFF, 0xFF}, "-1", e_value_loss::none},
    {dword_field, {0x00, 0x00, 0x00, 0x80}, "-2147483648", e_value_loss::none},
    {float_field, {0x29, 0x5C, 0x8F, 0x40}, "4.48", e_value_loss::none},
    {float_field, {0x00, 0x00, 0x00, 0x00}, "0", e_value_loss::none},
    {float_field, {0x00, 0x00, 0x00, 0x80}, "-0", e_value_loss::none},
    {float_field, {0x01, 0x00, 0x00, 0x00}, "1e-45", e_value_loss::none},
    {float_field, {0xFF, 0xFF, 0x7F, 0x7F}, "3.4028235e+38", e_value_loss::none},
    // The one positive float whose shortest text, 7.038531e-26, strtod and
    // a rounding to float take to the next float (found by trying them all).
    {float_field, {0xFD, 0x43, 0xAE, 0x15}, "7.03853069e-26", e_value_loss::none},
    {float_field, {0x00, 0x00, 0x80, 0x7F}, "inf", e_value_loss::none},
    {float_field, {0x00, 0x00, 0x80, 0xFF}, "-inf", e_value_loss::none},
    {float_field, {0x00, 0x00, 0xC0, 0x7F}, "nan", e_value_loss::none},
    {float_field, {0x00, 0x00, 0xC0, 0xFF}, "-nan", e_value_loss::none},
    {float_field, {0x01, 0x00, 0xC0, 0x7F}, "nan(0x20000000)", e_value_loss::none},
    {float_field, {0x01, 0x00, 0x80, 0x7F}, "nan", e_value_loss::nan_payload},
    {float_field, {0x00, 0x00, 0xA0, 0xFF}, "-nan", e_value_loss::nan_payload},
    {string4_field, {'a', 'b', 'c', 'd', 0}, "abcd", e_value_loss::none},
    {string4_field, {' ', 0, 0, 0, 0}, " ", e_value_loss::none},
    {string4_field, {'\r', 'x', 0, 0, 0}, "\rx", e_value_loss::none},
    {string4_field, {0, 0, 0, 0, 0}, "", e_value_loss::string_empty},
    {string4_field, {'a', ';', 0, 0, 0}, "a;", e_value_loss::string_semicolon},
    {string4_field, {'a', '\n', 0, 0, 0}, "a\n", e_value_loss::string_line_end},
    {string4_field, {'a', 0, 'b', 0, 0}, "a", e_value_loss::string_after_zero},
    {string4_field, {'a', 'b', 'c', 'd', 'e'}, "abcde", e_value_loss::string_unterminated},
};

TEST(ValueText, GivesTheTextOrTheReasonForEachCase) {
  for (const s_case& c : cases) {
    SCOPED_TRACE(std::string("expected \"") + c.text + "\"");
    ASSERT_EQ(c.bytes.size(), field_width(c.field));
    std::string text;
    EXPECT_EQ(value_text(c.field, c.bytes.data(), &text), c.loss);
    EXPECT_EQ(value_loss(c.field, c.bytes.data()), c.loss);
    EXPECT_EQ(text, c.text);
    if (c.loss == e_value_loss::none) {
      EXPECT_EQ(encode(c.field, text), c.bytes);
    }
  }
}

TEST(ValueText, AppendsToWhatTheTextHolds) {
  std::string text = "x;";
  const unsigned char bytes[] = {7};
  EXPECT_EQ(value_text(byte_field, bytes, &text), e_value_loss::none);
  EXPECT_EQ(text, "x;7");
}

std::vector<unsigned char> random_bytes(std::mt19937& random, std::size_t count) {
  std::vector<unsigned char> bytes(count);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

// Every value a text is given for converts back into the same bytes.
void expect_round_trip(const s_field& field, const std::vector<unsigned char>& bytes) {
  std::string text;
  if (value_text(field, bytes.data(), &text) != e_value_loss::none) return;
  const std::vector<unsigned char> back = encode(field, text);
  if (back != bytes) {
    ADD_FAILURE() << "type " << int{field.type} << " text \"" << text << "\" does not give back "
                  << "its bytes";
  }
}

TEST(ValueText, NumbersConvertBackOverRandomBitPatterns) {
  std::mt19937 random(20261222);
  const s_field numbers[] = {byte_field, word_field, dword_field, tiny_field,
                             short_field, int_field, float_field};
  for (const s_field& field : numbers) {
    for (int i = 0; i < 20000; ++i) expect_round_trip(field, random_bytes(random, field.size));
  }
}

// Every FLOAT bit pattern that is not a NaN has a text; the NaNs that have
// none are exactly those without the quiet bit.
TEST(ValueText, OnlySignallingNaNsHaveNoText) {
  std::mt19937 random(4480);
  int nb_lossy = 0;
  for (int i = 0; i < 50000; ++i) {
    std::uint32_t bits = static_cast<std::uint32_t>(random());
    if (i % 4 == 0) bits |= 0x7F800000u;  // many NaNs and infinities too
    unsigned char bytes[4];
    std::memcpy(bytes, &bits, sizeof bytes);
    std::string text;
    const e_value_loss loss = value_text(float_field, bytes, &text);
    EXPECT_EQ(value_loss(float_field, bytes), loss) << std::hex << bits;
    const bool signalling = (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0 &&
                            (bits & 0x00400000u) == 0;
    EXPECT_EQ(loss == e_value_loss::nan_payload, signalling) << std::hex << bits;
    nb_lossy += loss != e_value_loss::none;
  }
  EXPECT_GT(nb_lossy, 0);
}

// The text of a finite FLOAT is the shortest that reads back as a float.
TEST(ValueText, FiniteFloatsTakeTheShortestText) {
  std::mt19937 random(33);
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t bits = static_cast<std::uint32_t>(random()) & 0xBFFFFFFFu;
    const float value = float_from_bits(bits);
    char shortest[64];
    *std::to_chars(shortest, shortest + sizeof shortest - 1, value).ptr = '\0';
    unsigned char bytes[4];
    std::memcpy(bytes, &bits, sizeof bytes);
    std::string text;
    ASSERT_EQ(value_text(float_field, bytes, &text), e_value_loss::none);
    // Only a second rounding, through double, may make the shortest fail.
    if (float_to_bits(text_to_float(shortest)) == bits) {
      EXPECT_EQ(text, shortest);
    }
    EXPECT_EQ(encode(float_field, text), std::vector<unsigned char>(bytes, bytes + 4));
  }
}

// Texts of any bytes, zero bytes and separators among them: whatever is
// given a text converts back, and whatever is refused names a real reason.
TEST(ValueText, StringsConvertBackOrNameWhy) {
  std::mt19937 random(5);
  const char alphabet[] = {'a', ' ', ';', '\n', '\r', '\0', '\0', '\xE9', '/', '<'};
  for (int i = 0; i < 20000; ++i) {
    const s_field field{type_string, static_cast<std::int32_t>(1 + random() % 6)};
    std::vector<unsigned char> bytes(field_width(field), 0);
    const std::size_t used = random() % (bytes.size() + 1);
    for (std::size_t k = 0; k < used; ++k) {
      bytes[k] = static_cast<unsigned char>(alphabet[random() % sizeof alphabet]);
    }
    std::string text;
    const e_value_loss loss = value_text(field, bytes.data(), &text);
    EXPECT_EQ(value_loss(field, bytes.data()), loss);
    if (loss == e_value_loss::none) {
      EXPECT_EQ(encode(field, text), bytes);
      EXPECT_EQ(text.find_first_of(";\n"), std::string::npos);
    } else if (loss == e_value_loss::string_empty) {
      EXPECT_TRUE(text.empty());
    } else if (loss == e_value_loss::string_semicolon) {
      EXPECT_NE(text.find(';'), std::string::npos);
    } else if (loss == e_value_loss::string_line_end) {
      EXPECT_NE(text.find('\n'), std::string::npos);
    } else {
      EXPECT_NE(encode(field, text), bytes);
    }
  }
}

}  // namespace

namespace {

// What put_quick_float must give: std::to_chars's shortest text when it
// is a plain decimal that read_short_double reads back, before ';', into
// the same bits, for zero and for the normal floats of exponents -36 to 2
// (of their 24-bit mantissas, about 0.00012 to 67,000,000); false for
// every other float, which goes the long way.
bool quick_reference(std::uint32_t bits, std::string* text) {
  const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
  const int exponent = static_cast<int>(magnitude >> 23) - 150;
  if (magnitude != 0 && (exponent < -36 || exponent > 2)) return false;
  char shortest[64];
  char* end = std::to_chars(shortest, shortest + sizeof shortest - 1, float_from_bits(bits)).ptr;
  *end = ';';
  if (std::find(shortest, end, 'e') != end) return false;
  double read = 0;
  if (read_short_double(shortest, &read) != end || float_to_bits(static_cast<float>(read)) != bits) {
    return false;
  }
  text->assign(shortest, end);
  return true;
}

// Compares the two over bits from first, step apart, count of them: the
// same text, or both none. Returns how many have a text.
std::uint64_t expect_quick_floats(std::uint64_t first, std::uint64_t step, std::uint64_t count) {
  std::uint64_t nb_quick = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto bits = static_cast<std::uint32_t>(first + i * step);
    char quick[quick_float_bytes];
    const char* end = put_quick_float(bits, quick);
    std::string expected;
    const bool known = quick_reference(bits, &expected);
    if (end == nullptr) {
      EXPECT_FALSE(known) << std::hex << bits << " has the text " << expected;
      continue;
    }
    ++nb_quick;
    EXPECT_TRUE(known) << std::hex << bits;
    EXPECT_EQ(std::string(static_cast<const char*>(quick), end), expected) << std::hex << bits;
  }
  return nb_quick;
}

TEST(QuickFloat, GivesTheShortestTextOrGivesUp) {
  const struct {
    std::uint32_t bits;
    const char* text;  // nullptr: the long way
  } cases[] = {
      {0x00000000u, "0"},          {0x80000000u, "-0"},          {0x3F800000u, "1"},
      {0x3DCCCCCDu, "0.1"},        {0xBEB33333u, "-0.35"},       {0x4B800000u, "16777216"},
      {0x4C000002u, "33554440"},   {0x4C000004u, "33554448"},    {0x3A83126Fu, "0.001"},
      {0x3C23D70Au, "0.01"},       {0x4C000005u, "33554452"},    {0x49742459u, "1000005.56"},
      {0x39000000u, "0.00012207031"}, {0x45000000u, "2048"},     {0x3F7FFFFFu, "0.99999994"},
      {0x4B7FFFFFu, "16777215"},   {0x49927C00u, "1200000"},     {0x437A0000u, "250"},
      {0x4B371B00u, nullptr},      {0x38D1B717u, nullptr},       {0x47C35000u, nullptr},
      {0x7F800000u, nullptr},      {0x7FC00000u, nullptr},       {0x00000001u, nullptr},
      {0x4CBEBC20u, nullptr},      {0x4B189680u, nullptr},
  };
  for (const auto& c : cases) {
    char quick[quick_float_bytes];
    const char* end = put_quick_float(c.bits, quick);
    std::string expected;
    const bool known = quick_reference(c.bits, &expected);
    if (c.text == nullptr) {
      EXPECT_EQ(end, nullptr) << std::hex << c.bits;
      EXPECT_FALSE(known) << std::hex << c.bits;
      continue;
    }
    ASSERT_NE(end, nullptr) << std::hex << c.bits;
    EXPECT_EQ(std::string(static_cast<const char*>(quick), end), c.text);
    EXPECT_TRUE(known);
    EXPECT_EQ(expected, c.text);
  }
}

// Every 4099th bit pattern; every pattern from 1 to 1.5; the last 2^16 of
// each binade the quick way takes, where the digits reach 10^8 and 10^9 and
// the integers start; every power of two; and random patterns. The quick
// way takes the common values, a quarter of all patterns.
TEST(QuickFloat, AgreesWithTheShortestTextOverBitPatterns) {
  const std::uint64_t count = (std::uint64_t{1} << 32) / 4099;
  EXPECT_GT(expect_quick_floats(0, 4099, count), count / 8);
  EXPECT_EQ(expect_quick_floats(0x3F800000u, 1, 1u << 22), 1u << 22);
  for (std::uint32_t biased = 113; biased <= 153; ++biased) {
    expect_quick_floats((biased << 23) - (1u << 16), 1, 1u << 17);
  }
  expect_quick_floats(0, 1u << 23, 1u << 9);
  std::mt19937 random(41);
  std::uint64_t nb_quick = 0;
  for (int i = 0; i < 200000; ++i) nb_quick += expect_quick_floats(random(), 1, 1);
  EXPECT_GT(nb_quick, 200000 / 8);
}

// All 2^32 of them: minutes in a release build, so run on demand
// (--gtest_also_run_disabled_tests).
TEST(QuickFloat, DISABLED_AgreesWithTheShortestTextOverAllBitPatterns) {
  EXPECT_GT(expect_quick_floats(0, 1, std::uint64_t{1} << 32), std::uint64_t{1} << 29);
}

TEST(Decimal, WritesAsToCharsDoes) {
  const long long values[] = {0, 9, 10, 99, 100, 12345, 99999, 100000, 2147483647, -2147483648LL,
                              4294967295LL, -1, -10, 65535};
  for (long long value : values) {
    char expected[24];
    char* expected_end = std::to_chars(expected, expected + sizeof expected, value).ptr;
    char text[24];
    char* end = put_signed_decimal(value, text);
    EXPECT_EQ(std::string(text, end), std::string(expected, expected_end));
  }
  std::vector<std::uint32_t> unsigned_values = {4294967295u};
  for (std::uint32_t value = 0; value < 100000; ++value) unsigned_values.push_back(value);
  for (std::uint32_t power = 10; power <= 1000000000u; power *= 10) {
    for (std::uint32_t near = power - 2; near != power + 2; ++near) unsigned_values.push_back(near);
  }
  for (std::uint32_t value = 1; value < 4000000000u; value = value * 3 + 1) unsigned_values.push_back(value);
  for (std::uint32_t value : unsigned_values) {
    char expected[16];
    char* expected_end = std::to_chars(expected, expected + sizeof expected, value).ptr;
    char text[16];
    EXPECT_EQ(std::string(text, put_decimal(value, text)), std::string(expected, expected_end));
    EXPECT_EQ(decimal_length(value), expected_end - expected);
  }
}

}  // namespace
