// Number reading and the byte encodings of every field type.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "conversion.h"
#include "tabconv/tabconv.h"

namespace {

// strtol with base 10 on a 32-bit long: the 64-bit result clamped once more.
std::int32_t reference_long(const char* text) {
  // strtoll skips leading white space, takes one sign and stops at the first non-digit; without
  // digits it gives 0. Past 64 bits it returns its own limit, so a 26-digit text still reaches the
  // clamps below. 4294967295 becomes 2147483647, not the -1 that a plain cast would give.
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

// Results are compared by bit pattern because == takes -0.0 for 0.0 and finds a NaN unequal to
// itself. memcpy copies the bytes without the aliasing violation of a pointer cast.
std::uint64_t double_bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::uint32_t float_bits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The expected float is strtod's double rounded once more, not strtof's result. The two can differ
// when the double lands on a tie between two floats, so text_to_float has to round in the same two
// steps.
void expect_same_as_strtod(const std::string& text) {
  SCOPED_TRACE("text \"" + text + "\"");
  const double expected = std::strtod(text.c_str(), nullptr);
  EXPECT_EQ(double_bits(text_to_double(text.c_str())), double_bits(expected));
  EXPECT_EQ(float_bits(text_to_float(text.c_str())), float_bits(static_cast<float>(expected)));
}

// Draws once per digit. A count of 0 gives an empty string, which is how the caller also gets
// texts like "." or "1e".
std::string random_digits(std::mt19937_64& random, int count) {
  std::string digits;
  for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + random() % 10));
  return digits;
}

// Texts of the shapes a text table holds, and of the shapes around them
// where a reader of plain decimals must hand over to strtod.
std::string random_number_text(std::mt19937_64& random) {
  // Repeated empty entries are weights: 3 of the 11 prefixes and 3 of the 14 suffixes add nothing.
  // "--" and "+-" leave no valid number, so whatever digits follow, the result has to be 0.
  static const char* const prefixes[] = {"", "", "", " ", "  ", "\t", "-", "+", " -", "--", "+-"};
  static const char* const suffixes[] = {"", "", "", "\n", ";", " ", "x", "e", "e+", "E-", ".",
                                         "..5", "f", "\r\n"};
  std::string text = prefixes[random() % (sizeof prefixes / sizeof *prefixes)];
  // Shape 0 allows up to 24 digits before the point, enough to overflow a 64-bit integer; the
  // other shapes stop at 9. Shape 1 has no point, so it yields whole numbers, possibly with an
  // exponent.
  const int shape = static_cast<int>(random() % 4);
  text += random_digits(random, static_cast<int>(random() % (shape == 0 ? 25 : 10)));
  if (shape != 1) text += "." + random_digits(random, static_cast<int>(random() % 12));
  // A third of the texts on average get an exponent of zero to three digits. With none, as in
  // "2e", the number ends before the letter; with three, as in "1e999", it overflows to infinity.
  if (random() % 3 == 0) {
    text += (random() % 2 == 0) ? "e" : "E";
    if (random() % 2 == 0) text += (random() % 2 == 0) ? "-" : "+";
    text += random_digits(random, static_cast<int>(random() % 4));
  }
  text += suffixes[random() % (sizeof suffixes / sizeof *suffixes)];
  return text;
}

}  // namespace

TEST(TabconvNumbers, IntegersReadAsA32BitStrtol) {
  struct s_case {
    const char* text;
    std::int32_t value;
  };
  // "0x10" gives 0 because base 10 stops at the x, and "- 5" gives 0 because a digit must follow
  // the sign directly. The last row has more digits than 64 bits can hold but is in range, so
  // leading zeros must not count towards overflow.
  const s_case cases[] = {
      {"0", 0},
      {"300", 300},
      {"   28", 28},
      {"\t\n\v\f\r 7", 7},
      {"-78", -78},
      {"+42", 42},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"+-5", 0},
      {"- 5", 0},
      {"0x10", 0},
      {"007", 7},
      {"5\n", 5},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"4294967295", 2147483647},
      {"99999999999999999999999999", 2147483647},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999999", INT32_MIN},
      {"000000000000000000002147483647", 2147483647},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    EXPECT_EQ(text_to_long(c.text), c.value);
    // Checking the same text against reference_long also proves the reference itself on these
    // literal values, and the generated test below relies on it.
    EXPECT_EQ(text_to_long(c.text), reference_long(c.text));
  }
}

TEST(TabconvNumbers, IntegersMatchStrtolOnGeneratedTexts) {
  // The sequence of mt19937_64 is fixed by the standard, so a constant seed gives the same texts
  // on each run and a failure can be repeated.
  std::mt19937_64 random(17);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = random_number_text(random);
    SCOPED_TRACE("text \"" + text + "\"");
    ASSERT_EQ(text_to_long(text.c_str()), reference_long(text.c_str()));
  }
}

TEST(TabconvNumbers, FloatsMatchStrtodOnSpecialTexts) {
  // Many rows sit on a rounding edge. 9007199254740993 is 2^53 + 1 and rounds to the even
  // neighbour ...992; 16777217 is 2^24 + 1, exact as a double but 16777216 as a float.
  // 3.4028235e38 still rounds to the largest float while 3.4028236e38 becomes infinity.
  // "0e99999999999" must stay zero despite its exponent.
  const char* const texts[] = {
      "4.48", "1.23", "2.26", "0", "-0", "+0.0", "-0.0e5", "0e99999999999", ".5", "5.", ".",
      "-.5", "+.e1", "e5", "1e", "1e+", "1e-5", "1E5x", "1.5e5.3", "1..5", "  \t-2.5e+1x",
      "0x1p3", "-0X1.8P1", "0x", "0xg", "00x1", "0x.8", "inf", "-INF", "Infinity", "infinit",
      "nan", "-nan", "NAN(123)", "nan(", "1e39", "3.4028235e38", "3.4028236e38",
      "3.40282357e38", "-1e400", "1e-50", "1e-400", "1.401298464324817e-45",
      "7.006492321624085e-46", "7.006492321624086e-46", "1.1754943508222875e-38",
      "4.9e-324", "2.4703282292062327e-324", "9007199254740993", "9007199254740992",
      "18446744073709551615", "18446744073709551616", "1234567890123456789",
      "12345678901234567890", "1e22", "1e23", "1e-22", "1e-23", "123456789e-22",
      "9007199254740991e22", "9007199254740993e-22", "0.000000000000000000000000001e27",
      "1e0000000000000000000000001", "1e-99999999999999999999", "16777217", "16777216.5",
      "0.1", "0.2", "0.3", "1e100000", "1e99999", "\n", ";", "12abc",
  };
  for (const char* text : texts) expect_same_as_strtod(text);
}

TEST(TabconvNumbers, FloatsMatchStrtodOnGeneratedTexts) {
  std::mt19937_64 random(4);
  for (int i = 0; i < 200000; ++i) {
    const std::string text = random_number_text(random);
    SCOPED_TRACE("text \"" + text + "\"");
    // ASSERT ends the test at the first mismatch, so one broken rule does not print thousands of
    // failures.
    ASSERT_EQ(double_bits(text_to_double(text.c_str())),
              double_bits(std::strtod(text.c_str(), nullptr)));
  }
}

// The converter's inline reader takes a short decimal followed by ';' and
// must then give strtod's bits and end; every other text it leaves to the
// general reader.
void expect_short_double_as_strtod(const std::string& text, bool taken) {
  SCOPED_TRACE("text \"" + text + "\"");
  double value = 0.0;
  const char* end = read_short_double(text.c_str(), &value);
  // ASSERT returns from this helper alone; the calling loop goes on with its next text.
  ASSERT_EQ(end != nullptr, taken);
  if (end == nullptr) return;
  char* expected_end = nullptr;
  const double expected = std::strtod(text.c_str(), &expected_end);
  EXPECT_EQ(double_bits(value), double_bits(expected));
  // Comparing the pointers is valid because text is not modified between the two c_str() calls, so
  // both readers walk the same buffer. The end is the ';' itself, not the character after it.
  EXPECT_EQ(end, expected_end);
  EXPECT_EQ(*end, ';');
}

TEST(TabconvNumbers, ShortFloatsReadInlineAsStrtodOrLeftToIt) {
  struct s_case {
    const char* text;
    bool taken;
  };
  // The rows fix the limit at 15 digits: 999999999999999 is taken and 1234567890123456 is not.
  // Integers of 15 digits are below 2^53, so a double holds them exactly. Even one space between
  // number and ';' makes the reader decline.
  const s_case cases[] = {
      {"123.45;", true},   {"  4.48;", true},   {"\t-2.26;", true}, {"+0.1;", true},
      {"0;", true},        {"-0;", true},       {"-0.0;", true},     {".5;", true},
      {"5.;", true},       {"0.3;", true},      {"16777217;", true}, {"999999999999999;", true},
      {".000000000000001;", true},              {"9.99999999999999;", true},
      {"1234567890123456;", false},             {"0.0000000000000001;", false},
      {"1.5", false},      {"1.5 ;", false},    {"1.5\n", false},   {"1e5;", false},
      {"1.5E-3;", false},  {"0x1p3;", false},   {"0x;", false},      {"inf;", false},
      {"nan;", false},     {".;", false},       {"-;", false},       {";", false},
      {"1..5;", false},    {"--1;", false},     {"HELLO;", false},   {"", false},
  };
  for (const s_case& c : cases) expect_short_double_as_strtod(c.text, c.taken);
}

TEST(TabconvNumbers, ShortFloatsMatchStrtodOnGeneratedTexts) {
  std::mt19937_64 random(23);
  for (int i = 0; i < 200000; ++i) {
    const std::string text = random_number_text(random) + ";";
    double value = 0.0;
    const char* end = read_short_double(text.c_str(), &value);
    // Declining is no failure here, since a generated text may have an exponent or too many
    // digits; which texts must be taken is settled by the table in the previous test. A taken text
    // is read again and compared in full.
    if (end != nullptr) expect_short_double_as_strtod(text, true);
  }
}

// Exact mantissas with powers of ten in and just outside the range that a
// double holds exactly, where a reader can do without strtod.
TEST(TabconvNumbers, FloatsMatchStrtodAroundExactDecimals) {
  std::mt19937_64 random(99);
  for (int i = 0; i < 200000; ++i) {
    // The remainder runs from 0 to 2^53 + 2, so it reaches just past the integers a double holds
    // without gaps. The exponent below runs from -25 to 25, past 10^22, the largest power of ten
    // that is exact in a double.
    const std::uint64_t mantissa = random() % ((std::uint64_t{1} << 53) + 3);
    const int exponent = static_cast<int>(random() % 51) - 25;
    const int point = static_cast<int>(random() % 20);
    std::string text = std::to_string(mantissa);
    // The point moves the effective exponent: mantissa 12345 with point 2 gives "123.45", so "e24"
    // then means 12345 times 10^22. A point that would fall on or before the first digit is left
    // out.
    if (point > 0 && point < static_cast<int>(text.size())) text.insert(text.size() - point, ".");
    text += "e" + std::to_string(exponent);
    SCOPED_TRACE("text \"" + text + "\"");
    const double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(double_bits(text_to_double(text.c_str())), double_bits(expected));
    ASSERT_EQ(float_bits(text_to_float(text.c_str())), float_bits(static_cast<float>(expected)));
  }
}

// The record one value gives in a table of one field.
TEST(TabconvValues, EachTypeEncodesItsText) {
  struct s_case {
    const char* field;
    const char* value;
    // A std::string rather than a char pointer, because records contain zero bytes that would end
    // a C string.
    std::string record;
  };
  // Integers are clamped to 32 bits first and then cut to the field's width, low byte first. 70000
  // in a WORD leaves 70000 - 65536 = 4464, or 0x1170, stored as 70 11. DWORD 4294967295 is already
  // clamped to 0x7FFFFFFF, while -1 gives four FF bytes. STRING 5 fills six bytes: up to five
  // characters, then zeros.
  const s_case cases[] = {
      {"BYTE", "300", bytes({44})},
      {"BYTE", "-1", bytes({0xFF})},
      {"TINY", "128", bytes({0x80})},
      {"TINY", " -78", bytes({0xB2})},
      {"WORD", "70000", bytes({0x70, 0x11})},
      {"WORD", "-1", bytes({0xFF, 0xFF})},
      {"SHORT", "-2", bytes({0xFE, 0xFF})},
      {"SHORT", "40000", bytes({0x40, 0x9C})},
      {"DWORD", "4294967295", bytes({0xFF, 0xFF, 0xFF, 0x7F})},
      {"DWORD", "-1", bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"INT", " 1028", bytes({0x04, 0x04, 0, 0})},
      {"INT", "12abc", bytes({12, 0, 0, 0})},
      {"INT", "abc", bytes({0, 0, 0, 0})},
      {"INT", "2147483648", bytes({0xFF, 0xFF, 0xFF, 0x7F})},
      {"INT", "-2147483649", bytes({0, 0, 0, 0x80})},
      {"INT", "-99999999999999999999", bytes({0, 0, 0, 0x80})},
      {"FLOAT", "4.48", bytes({0x29, 0x5C, 0x8F, 0x40})},
      {"FLOAT", "abc", bytes({0, 0, 0, 0})},
      {"FLOAT", "-0", bytes({0, 0, 0, 0x80})},
      {"FLOAT", "0x1p3", bytes({0, 0, 0, 0x41})},
      {"FLOAT", "1e39", bytes({0, 0, 0x80, 0x7F})},
      {"FLOAT", "-inf", bytes({0, 0, 0x80, 0xFF})},
      {"FLOAT", "1e-50", bytes({0, 0, 0, 0})},
      {"FLOAT", " -2.5e+1x", bytes({0, 0, 0xC8, 0xC1})},
      {"STRING 5", "abcde", bytes({'a', 'b', 'c', 'd', 'e', 0})},
      {"STRING 5", "ab", bytes({'a', 'b', 0, 0, 0, 0})},
      {"STRING 5", "abcdefgh", bytes({'a', 'b', 'c', 'd', 'e', 0})},
      {"STRING 5", " a b ", bytes({' ', 'a', ' ', 'b', ' ', 0})},
      {"STRING 1", "\t", bytes({'\t', 0})},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " with \"" + c.value + "\"");
    const std::string text = std::string(c.field) + ";\nTABLEID 9\n<ENDSTRING>\n" + c.value +
                             ";\n<ENDDATA>\n";
    const s_conversion run = convert_text(text);
    const auto length = static_cast<int>(c.record.size());
    EXPECT_EQ(run.status, 0);
    // The record follows an 8-byte header with the record length in its first byte and the table
    // id in its third. One byte is enough for the length, as the longest record here has 6 bytes.
    EXPECT_EQ(run.output, bytes({length, 0, 9, 0, 0, 0, 0, 0}) + c.record);
  }
}

// Without a closing ';' the value runs to the end of its line, line feed included. STRING 3 takes
// four bytes, so "ab", the line feed and the final zero just fit, and the record length is 1 + 4 =
// 5.
TEST(TabconvValues, LastValueWithoutSemicolonKeepsItsLineFeed) {
  const s_conversion run =
      convert_text("BYTE;STRING 3;\nTABLEID 1\n<ENDSTRING>\n7;ab\n<ENDDATA>\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, bytes({5, 0, 1, 0, 0, 0, 0, 0, 7, 'a', 'b', '\n', 0}));
}

// A constant matches anywhere inside a value, case included, and the first one declared wins, not
// the leftmost: "HELLOCONSTR" gives CONSTR's 2. So "21" contains the constant 1 and becomes 9,
// while "20" stays 20. The constant's text is then read by the field's type, so PI is 3.5 in a
// FLOAT and 3 in an INT. STRING fields keep their text.
TEST(TabconvConstants, SubstitutionRules) {
  struct s_case {
    const char* field;
    const char* value;
    std::string record;
  };
  // The constants CONSTR, HELLO, PI and 1, in this order.
  const s_case cases[] = {
      {"BYTE", "HELLO", bytes({8})},
      {"BYTE", " xxHELLOyy ", bytes({8})},
      {"BYTE", "HELLOCONSTR", bytes({2})},
      {"BYTE", "CONSTR HELLO", bytes({2})},
      {"BYTE", "hello", bytes({0})},
      {"BYTE", "HELL", bytes({0})},
      {"BYTE", "21", bytes({9})},
      {"BYTE", "20", bytes({20})},
      {"FLOAT", "PI", bytes({0, 0, 0x60, 0x40})},
      {"INT", "PI", bytes({3, 0, 0, 0})},
      {"WORD", "PI HELLO", bytes({8, 0})},
      {"STRING 5", "HELLO", bytes({'H', 'E', 'L', 'L', 'O', 0})},
      {"STRING 2", "1", bytes({'1', 0, 0})},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " with \"" + c.value + "\"");
    // The order of these constant lines decides which one wins when a value contains several, so
    // reordering them changes the expected records.
    const std::string text = std::string(c.field) +
                             ";\nTABLEID 3\nCONSTR=2\nHELLO=8\nPI=3.5\n1=9\n<ENDSTRING>\n" +
                             c.value + ";\n<ENDDATA>\n";
    const s_conversion run = convert_text(text);
    const auto length = static_cast<int>(c.record.size());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, bytes({length, 0, 3, 0, 0, 0, 0, 0}) + c.record);
  }
}
