// The data lines converted in chunks on several threads against the same
// lines converted one by one: the same bytes and messages, chunk edges
// anywhere, failing reads and writes included.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "conversion.h"
#include "random_tables.h"
#include "tabconv/tabconv.h"
#include "text_streams.h"

namespace {

// Chunks of a few bytes put chunk edges everywhere: inside lines, before and
// after end lines, between a CR and its LF, past records that do not fit.
const std::size_t chunk_sizes[] = {1, 13, 100, 4096};

// The conversion of text in chunks of chunk_bytes, 0 for line by line,
// plain or with warnings; no table file is left from an earlier run.
s_conversion convert_in_chunks(const TempDir& dir, const std::string& text,
                               std::size_t chunk_bytes, bool warn = false) {
  std::remove(dir.path("out.dbt").c_str());
  s_tabconv_options options;
  options.chunk_bytes = chunk_bytes;
  options.warn = warn;
  return convert_in(dir, text, options);
}

void expect_same_result(const s_conversion& got, const s_conversion& expected,
                        const std::string& text) {
  ASSERT_EQ(got.status, expected.status) << text;
  ASSERT_EQ(got.console, expected.console) << text;
  ASSERT_EQ(got.output_exists, expected.output_exists) << text;
  ASSERT_EQ(got.output, expected.output) << text;
}

}  // namespace

TEST(TabconvChunks, ChunkedRunsGiveTheSameBytesAndMessagesAsLineByLine) {
  TempDir dir;
  std::mt19937 random(7);
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string text = with_nul_and_short_lines(&random, random_table(seed));
    for (const bool warn : {false, true}) {
      const s_conversion expected = convert_in_chunks(dir, text, 0, warn);
      for (const std::size_t chunk_bytes : chunk_sizes) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk_bytes) + (warn ? ", -warn" : ""));
        expect_same_result(convert_in_chunks(dir, text, chunk_bytes, warn), expected, text);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// A device that refuses every write fails the first block of records: the
// messages up to it are the same in chunks as line by line.
TEST(TabconvChunks, FailingWriteStopsChunksWhereLineByLineStops) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  std::string text = "BYTE;INT;STRING 4;\nTABLEID 3\n<ENDSTRING>\n";
  // Values out of range, texts cut and short lines, spread over the lines.
  for (int i = 0; i < 60000; ++i) {
    if (i % 97 == 0) {
      text += "300;1;ab;\n";
    } else if (i % 89 == 0) {
      text += "1;2\n";
    } else {
      text += std::to_string(i % 256) + ";" + std::to_string(i) + ";abcdefg;\n";
    }
  }
  write_text(dir.path("in.txt"), text);
  for (const bool warn : {false, true}) {
    s_tabconv_options options;
    options.warn = warn;
    const auto convert = [&](std::size_t chunk_bytes) {
      options.chunk_bytes = chunk_bytes;
      Console console;
      const int status = run_conversion(dir.path("in.txt").c_str(), "/dev/full", options,
                                        console.stream());
      return std::to_string(status) + "\n" + console.text();
    };
    const std::string expected = convert(0);
    EXPECT_NE(expected.find("Cannot write output file /dev/full"), std::string::npos);
    for (const std::size_t chunk_bytes : chunk_sizes) {
      SCOPED_TRACE("chunks of " + std::to_string(chunk_bytes) + (warn ? ", -warn" : ""));
      EXPECT_EQ(convert(chunk_bytes), expected);
    }
  }
}

namespace {

std::string convert_failing(const TempDir& dir, const std::string& text, std::size_t fail_at,
                            const s_tabconv_options& options) {
  FailingText source(text, fail_at);
  std::FILE* input = source.open();
  if (input == nullptr) return "no stream";
  std::remove(dir.path("out.dbt").c_str());
  Console console;
  const int status = convert_stream(input, "in", dir.path("out.dbt").c_str(), options,
                                    console.stream());
  std::fclose(input);
  bool exists = false;
  read_text(dir.path("out.dbt"), &exists);
  return std::to_string(status) + (exists ? " written\n" : "\n") + console.text();
}

}  // namespace

// A read error anywhere in the data section: the same messages, in chunks
// as line by line, whatever lines came before it.
TEST(TabconvChunks, ReadErrorStopsChunksWhereLineByLineStops) {
  TempDir dir;
  std::string text = "BYTE;STRING 3;\nTABLEID 2\n<ENDSTRING>\n";
  for (int i = 0; i < 30000; ++i) {
    text += i % 7000 == 0 ? "1\n" : std::to_string(i % 250) + ";ab;\r\n";
  }
  for (const std::size_t fail_at : {std::size_t{40}, std::size_t{5000}, std::size_t{70001},
                                    std::size_t{150003}, text.size() - 3, text.size()}) {
    for (const bool warn : {false, true}) {
      s_tabconv_options options;
      options.warn = warn;
      options.chunk_bytes = 0;
      const std::string expected = convert_failing(dir, text, fail_at, options);
      EXPECT_NE(expected.find("Cannot read input file in"), std::string::npos) << fail_at;
      for (const std::size_t chunk_bytes : chunk_sizes) {
        SCOPED_TRACE("failing at " + std::to_string(fail_at) + ", chunks of " +
                     std::to_string(chunk_bytes) + (warn ? ", -warn" : ""));
        options.chunk_bytes = chunk_bytes;
        EXPECT_EQ(convert_failing(dir, text, fail_at, options), expected);
      }
    }
  }
}
