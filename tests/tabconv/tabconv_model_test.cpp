// The converter against a plain model of its rules, on random text tables:
// the same table file, exit status and standard output.
#include "tabconv_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "conversion.h"
#include "random_tables.h"
#include "tabconv/tabconv.h"

namespace {

void expect_as_modelled(const TempDir& dir, const std::string& text,
                        const s_tabconv_options& options) {
  std::remove(dir.path("out.dbt").c_str());
  const s_conversion got = convert_in(dir, text, options);
  const s_model_run expected =
      model_conversion(text, dir.path("in.txt"), dir.path("out.dbt"), options.debug);
  ASSERT_EQ(got.status, expected.status) << text;
  ASSERT_EQ(got.console, expected.console) << text;
  ASSERT_EQ(got.output_exists, expected.output_exists) << text;
  ASSERT_EQ(got.output, expected.output) << text;
}

// Line by line, in chunks of the default size, and line by line with the
// echo; chunks of every size are the chunk tests' part.
void expect_as_modelled(const TempDir& dir, const std::string& text) {
  for (const std::size_t chunk_bytes : {std::size_t{0}, std::size_t{1} << 17}) {
    s_tabconv_options options;
    options.chunk_bytes = chunk_bytes;
    SCOPED_TRACE("chunks of " + std::to_string(chunk_bytes));
    expect_as_modelled(dir, text, options);
    if (::testing::Test::HasFatalFailure()) return;
  }
  s_tabconv_options debug;
  debug.debug = true;
  SCOPED_TRACE("-debug");
  expect_as_modelled(dir, text, debug);
}

}  // namespace

// The model is held to the rules' own example first.
TEST(TabconvModel, ModelConvertsTheUsageExample) {
  const s_model_run run = model_conversion(usage_example, "in", "out", false);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console,
            "in => out\nTable 4 : 6 Fields, 33 Byte, 3 Strings, 3 Entries => 107 bytes written\n");
  ASSERT_EQ(run.output.size(), 107u);
  EXPECT_EQ(
      run.output.substr(0, 8 + 13),
      bytes({0x21, 0, 4, 0, 0, 0, 0, 0, 0x1C, 4, 4, 0, 0, 0x84, 0, 0xB2, 'D', 'a', 't', 'a', ' '}));
  EXPECT_EQ(run.output.substr(8 + 29, 4), bytes({0x29, 0x5C, 0x8F, 0x40}));
  EXPECT_EQ(run.output.substr(8 + 66, 4), bytes({0x08, 0x8B, 0x02, 0x00}));
}

TEST(TabconvModel, RandomTablesGiveTheModelsBytesAndMessages) {
  TempDir dir;
  std::mt19937 random(11);
  int converted = 0;
  for (unsigned seed = 1; seed <= 2500; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string plain = random_table(seed);
    const std::string text = seed % 2 == 0 ? with_nul_and_short_lines(&random, plain) : plain;
    expect_as_modelled(dir, text);
    if (::testing::Test::HasFatalFailure()) return;
    bool exists = false;
    read_text(dir.path("out.dbt"), &exists);
    if (exists) ++converted;
  }
  // Half the tables get short lines or a NUL byte, and some fail in their
  // header on purpose; the rest must mostly convert, or the comparison of
  // records says little.
  EXPECT_GT(converted, 600);
}

TEST(TabconvModel, NumbersReadAsTheLibraryReadsThem) {
  for (const std::string& text : odd_numbers()) {
    SCOPED_TRACE(text);
    EXPECT_EQ(text_to_long(text.c_str()), model_integer(text));
    const double got = text_to_double(text.c_str());
    const double expected = model_real(text);
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
  }
}
