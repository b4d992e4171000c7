// Lines of plain values take a short way through the conversion; a constant
// whose name could occur in a number closes it. Both ways must give the same
// records and the same warnings for every line, the near misses above all.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion.h"
#include "tabconv/tabconv.h"

namespace {

const char field_line[] = "BYTE;TINY;WORD;DWORD;FLOAT;STRING 6;SHORT;INT;\nTABLEID 3\nHELLO=8\n";
const char plain_line[] = "12;-5;300;70000;1.25;abc;-300;123456;\n";

const char* const number_variants[] = {
    "0", "7", "-0", "+5", "  12", "        3", "         3", "\t4", "12 ", "12x", "", "-", " ",
    "12345678", "123456789", "99999999", "-12345678", "-128", "-129", "127", "128", "255", "256",
    "65535", "65536", "32767", "-32768", "-32769", "2147483647", "2147483648", "-2147483648",
    "1.5", "-1.5", "0.0", "-0.0", "1.", ".5", ".", "1234567.1234567", "12345678.1234567",
    "1234567.12345678", "1.12345678", "0.00000001", "00000000.1", "1e5", "1.5E2", "0x10", "inf",
    "3.4e39", "HELLO", "12HELLO", "1,5", " -3.25", "+2.5", "12345.5", "1234567.12345678",
    "12345678.1", "1.2.3", "-.5", "1.-5", " 1 .5", "1. 5", "1.5 ", "7.", "-0.25", "0.000",
    "- 5", "+-5", " +12", "\t1.5"};

const char* const text_variants[] = {"", "a", "abcdef", "abcdefg", "abc def", " lead",
                                     "//x", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3", "HELLO"};

// The plain line with the value of one field replaced.
std::string with_value(int field, const std::string& value) {
  std::string line = plain_line;
  std::size_t begin = 0;
  for (int i = 0; i < field; ++i) begin = line.find(';', begin) + 1;
  const std::size_t end = line.find(';', begin);
  return line.replace(begin, end - begin, value);
}

std::string data_lines() {
  std::string lines = plain_line;
  for (int field = 0; field < 8; ++field) {
    if (field == 5) {
      for (const char* value : text_variants) lines += with_value(field, value);
    } else {
      for (const char* value : number_variants) lines += with_value(field, value);
    }
  }
  const std::string whole = std::string(plain_line, sizeof plain_line - 2);
  for (const std::string& line :
       {"//" + whole, ";" + whole, whole, whole + "9;", whole + "  ", whole + ";", whole + "\r",
        std::string("12;;-5;300;70000;1.25;abc;-300;123456;"), std::string("  \t"),
        std::string("12;-5;300;")}) {
    lines += line + "\n";
  }
  return lines + whole;
}

// The table of fields and lines converted with a constant that closes the
// short way and with one that leaves it open: everything the two runs give
// must be the same. Returns the second run's.
s_conversion expect_short_way_as_long(const std::string& fields, const std::string& lines,
                                      const s_tabconv_options& options) {
  // "e.e" reads as a plain number's characters, so no line takes the short way.
  TempDir dir;
  const s_conversion expected = convert_in(dir, fields + "e.e=1\n<ENDSTRING>\n" + lines, options);
  const s_conversion got = convert_in(dir, fields + "E_E=1\n<ENDSTRING>\n" + lines, options);
  EXPECT_EQ(got.status, expected.status);
  EXPECT_EQ(got.console, expected.console);
  EXPECT_EQ(got.output, expected.output);
  EXPECT_EQ(got.diagnostics, expected.diagnostics);
  return got;
}

TEST(PlainLine, TheShortWayGivesWhatTheLongWayGives) {
  const std::string lines = data_lines();
  for (const bool warn : {true, false}) {
    SCOPED_TRACE(warn ? "every warning" : "no warning");
    s_tabconv_options options;
    options.warn = warn;
    options.nowarn = !warn;
    const s_conversion got = expect_short_way_as_long(field_line, lines, options);
    if (warn) {
      EXPECT_NE(got.diagnostics.find("warning"), std::string::npos);
    }
  }
}

// A random number text: spaces, a sign, digits with or without a point,
// most of them plain, some just past what the short way reads.
std::string random_number(std::mt19937* random) {
  std::string text((*random)() % 4 == 0 ? (*random)() % 10 : 0, ' ');
  const unsigned sign = (*random)() % 8;
  if (sign == 0) text += '-';
  if (sign == 1) text += '+';
  const unsigned whole = (*random)() % 10;
  for (unsigned i = 0; i < whole; ++i) text += static_cast<char>('0' + (*random)() % 10);
  if ((*random)() % 2 == 0) {
    text += '.';
    const unsigned places = (*random)() % 10;
    for (unsigned i = 0; i < places; ++i) text += static_cast<char>('0' + (*random)() % 10);
  }
  if ((*random)() % 40 == 0) text += " x"[(*random)() % 2];
  // An empty value would join its separators into one.
  return text.empty() ? "0" : text;
}

// Lines of random values, short and long: their ends fall on either side of
// the bytes a line converted ahead may take.
std::string random_lines(unsigned seed, int count) {
  std::mt19937 random(seed);
  std::string lines;
  for (int line = 0; line < count; ++line) {
    for (int field = 0; field < 7; ++field) lines += random_number(&random) + ";";
    lines += std::string(1 + random() % 48, 'a') + ";";
    if (random() % 100 == 0) lines += random() % 2 == 0 ? "\r" : ";";
    lines += "\n";
  }
  return lines;
}

TEST(PlainLine, RandomLinesGiveWhatTheLongWayGives) {
  const char fields[] = "BYTE;TINY;WORD;DWORD;FLOAT;FLOAT;INT;STRING 40;\nTABLEID 3\n";
  const std::string lines = random_lines(7, 20000) + "<ENDDATA>\n";
  for (const int run : {0, 1, 2, 3}) {
    // Line by line and in chunks on workers, each with and without warnings.
    SCOPED_TRACE(run);
    s_tabconv_options options;
    options.warn = run % 2 == 0;
    options.workers = run < 2 ? 0 : 3;
    options.chunk_bytes = run < 2 ? 0 : 4096;
    const s_conversion got = expect_short_way_as_long(fields, lines, options);
    EXPECT_GT(got.output.size(), 20000u * 4) << got.console;
  }
}

}  // namespace
