// Separators, spaces and digits found a word at a time, against the same
// found a byte at a time.
#include "texttable/plain_scan.h"

#include "texttable/splitter.h"

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// text, then zero bytes enough for any word read past its end.
std::string padded(const std::string& text) { return text + std::string(72, '\0'); }

TEST(PlainScan, ReadsTheDigitsAtTheStartOfAWord) {
  const struct {
    const char* text;
    int count;
    std::uint32_t value;
  } cases[] = {{"", 0, 0},         {";1", 0, 0},          {"0", 1, 0},
               {"7;", 1, 7},       {"1234;567", 4, 1234}, {"0012", 4, 12},
               {"9876543", 7, 9876543}, {"12345678", 8, 12345678}, {"123456789", 8, 12345678},
               {"99999999", 8, 99999999}, {"5/", 1, 5},   {"5:", 1, 5},
               {"1\xff", 1, 1},    {"/", 0, 0},           {" 1", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = padded(c.text);
    const s_digits digits = read_digits(text.c_str());
    EXPECT_EQ(digits.count, c.count);
    EXPECT_EQ(digits.value, c.value);
  }
}

TEST(PlainScan, CountsLeadingSpacesUpToEight) {
  const struct {
    const char* text;
    int count;
  } cases[] = {{"", 0}, {"1", 0}, {" 1", 1}, {"   -", 3}, {"\t 1", 0}, {"  \xa0", 2},
               {"       ;", 7}, {"        ", 8}, {"          1", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(leading_spaces(padded(c.text).c_str()), c.count);
  }
}

// Every ';' in order, then the end, for separators at every place of a word
// and past 64 bytes; one just past the end is not found.
TEST(PlainScan, FindsEverySeparatorInOrder) {
  for (const std::size_t length : {0, 1, 7, 8, 9, 63, 64, 65, 130}) {
    for (const std::size_t step : {1, 3, 8, 13}) {
      SCOPED_TRACE(std::to_string(length) + " bytes, a ';' every " + std::to_string(step));
      std::string line(length, 'a');
      std::vector<std::size_t> expected;
      for (std::size_t at = step - 1; at < length; at += step) {
        line[at] = ';';
        expected.push_back(at);
      }
      const std::string text = padded(line) + ";";
      std::string with_next = padded(line);
      with_next[length] = ';';
      for (const std::string& bytes : {text, with_next}) {
        SeparatorScan scan(bytes.c_str(), bytes.c_str() + length);
        std::vector<std::size_t> found;
        for (const char* at = scan.next(); at != bytes.c_str() + length; at = scan.next()) {
          found.push_back(static_cast<std::size_t>(at - bytes.c_str()));
        }
        EXPECT_EQ(found, expected);
      }
    }
  }
}

// Every first count bytes, count 1 to 8, are all digits or not, against a
// byte at a time: with anything at all after them, and a non-digit at each
// place.
TEST(PlainScan, TellsWhetherTheFirstBytesAreAllDigits) {
  for (const char* word : {"12345678", "1234567;", "00000000", "99999999", "1 345678", "/2345678",
                           ":2345678", "123\xff" "5678", "1234567\xb0", ";;;;;;;;"}) {
    const std::string text = padded(word);
    for (int count = 1; count <= 8; ++count) {
      SCOPED_TRACE(std::string(word) + ", " + std::to_string(count));
      bool expected = true;
      for (int i = 0; i < count; ++i) expected = expected && is_digit(text[i]);
      EXPECT_EQ(all_digits(digit_word(text.c_str()), bytes_to_top(count)), expected);
      if (expected) {
        const std::uint64_t top = digit_word(text.c_str()) << bytes_to_top(count);
        EXPECT_EQ(top_digits_value(top), std::stoul(text.substr(0, count)));
      }
    }
  }
}

// The separators and the line feeds of 64 bytes, each at its place.
TEST(PlainScan, MarksSeparatorsAndLineFeedsOfALine) {
  std::string line(64, 'a');
  std::uint64_t separators = 0;
  std::uint64_t feeds = 0;
  for (const std::size_t at : {0, 7, 8, 15, 16, 40, 63}) {
    line[at] = ';';
    separators |= std::uint64_t{1} << at;
  }
  for (const std::size_t at : {3, 31, 32, 62}) {
    line[at] = '\n';
    feeds |= std::uint64_t{1} << at;
  }
  const std::string text = padded(line);
  const s_line_marks marks = line_marks(text.c_str());
  EXPECT_EQ(marks.separators, separators);
  EXPECT_EQ(marks.feeds, feeds);
}

#if defined(TABTOOLS_INTEGER_PAIRS)
// Spaces, a sign, then one to eight digits, eight bytes at most, read a
// byte at a time: true with the value.
bool reference_integer(const std::string& text, std::int64_t* value) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos || text.size() > 8) return false;
  if (text[at] == '-' || text[at] == '+') ++at;
  const std::size_t digits = text.size() - at;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (!is_digit(text[i])) return false;
  }
  if (digits == 0 || digits > 8) return false;
  *value = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

// Texts of the bytes that matter around a plain integer, at every length up
// to nine, each read as the first and as the second of a pair, with the
// bytes before it a separator, a sign or a space (which are not its own).
TEST(PlainScan, ReadsTwoIntegersAsAPairAsOneByOne) {
  const char alphabet[] = {' ', '-', '+', '0', '1', '5', '9', '/', ':', ';', '.', '\t', '\xb5'};
  std::mt19937 random(7);
  std::vector<std::string> texts = {"0", "-0", "+7", "  12", " -42", "12345678", "99999999",
                                    "-1234567", "1 2", "12 ", "--1", "- 1", "", "-", " ",
                                    "123456789", "        "};
  for (int i = 0; i < 20000; ++i) {
    std::string text(random() % 10, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    texts.push_back(text);
  }
  const std::string partner = " 305";
  for (const std::string& text : texts) {
    for (const char before : {';', '-', ' '}) {
      SCOPED_TRACE("\"" + text + "\" after " + before);
      std::int64_t expected = 0;
      const bool plain = reference_integer(text, &expected);
      for (const bool first : {true, false}) {
        const std::string line = std::string(9, before) + (first ? text + ";" + partner
                                                                 : partner + ";" + text) + ";";
        const std::string bytes = padded(line);
        const char* end0 = bytes.c_str() + bytes.find(';', 9);
        const char* end1 = bytes.c_str() + line.size() - 1;
        const char* start0 = bytes.c_str() + 9;
        std::int64_t values[2] = {0, 0};
        const bool got = plain_integer_pair(end0, end0 - start0, end1, end1 - end0 - 1, &values[0],
                                            &values[1]);
        ASSERT_EQ(got, plain);
        if (plain) {
          EXPECT_EQ(values[first ? 0 : 1], expected);
          EXPECT_EQ(values[first ? 1 : 0], 305);
        }
      }
    }
  }
}
#endif

}  // namespace
