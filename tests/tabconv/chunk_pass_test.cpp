// The chunk pass against the line-by-line pass: the same table file and
// messages with any number of workers, none included, and any chunk size.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion.h"
#include "tabconv/tabconv.h"

namespace {

struct s_table {
  const char* label;
  std::string text;
};

std::string repeated(const std::string& line, int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += line;
  return lines;
}

// Numbered lines, every seventh a value out of range, every 61st short.
std::string mixed_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    if (i % 61 == 60) {
      lines += "7\n";
    } else {
      lines += std::to_string(i % 7 == 0 ? 300 + i : i % 250) + ";t" + std::to_string(i) + ";\r\n";
    }
  }
  return lines;
}

std::vector<s_table> tables() {
  const std::string head = "BYTE;STRING 4;\nTABLEID 9\nA=1\n<ENDSTRING>\n// comment\n";
  return {
      {"no data line", head + "<ENDDATA>\n"},
      {"one line", head + "1;ab;\n<ENDDATA>\n"},
      {"warnings past the cap and short lines", head + mixed_lines(3000) + "<ENDDATA>\n"},
      {"no end line", head + mixed_lines(500)},
      {"lines after the end line", head + mixed_lines(200) + "<ENDDATA>\n" + mixed_lines(50)},
      {"a NUL byte", head + mixed_lines(400) + "5;a" + std::string(1, '\0') + "b;\n"},
      // Records far longer than their lines: a chunk's records take rounds.
      {"records longer than lines",
       "STRING 3000;\nTABLEID 1\n<ENDSTRING>\n" + repeated("a;\n", 400) + "<ENDDATA>\n"},
  };
}

s_tabconv_options chunk_options(std::size_t chunk_bytes, std::optional<std::size_t> workers,
                                bool warn) {
  s_tabconv_options options;
  options.chunk_bytes = chunk_bytes;
  options.workers = workers;
  options.warn = warn;
  return options;
}

s_conversion convert(const TempDir& dir, const std::string& text, std::size_t chunk_bytes,
                     std::optional<std::size_t> workers, bool warn) {
  return convert_in(dir, text, chunk_options(chunk_bytes, workers, warn));
}

// The same through a pipe, which tells no size to fit the chunks to.
s_conversion convert_piped(const TempDir& dir, const std::string& text, std::size_t chunk_bytes,
                           std::optional<std::size_t> workers, bool warn) {
  Console diagnostics;
  s_tabconv_options options = chunk_options(chunk_bytes, workers, warn);
  options.diagnostics = diagnostics.stream();
  return run_in(dir, [&](const char* input, const char* output, std::FILE* console) {
    // The whole text waits in the pipe before the run reads it.
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(text.size()));
    const bool written = ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(ends[1]);
    std::FILE* stream = written ? ::fdopen(ends[0], "rb") : nullptr;
    if (stream == nullptr) {
      ::close(ends[0]);
      return -1;
    }
    const int status = convert_stream(stream, input, output, options, console);
    std::fclose(stream);
    return status;
  });
}

void expect_same(const s_conversion& got, const s_conversion& expected) {
  EXPECT_EQ(got.status, expected.status);
  EXPECT_EQ(got.console, expected.console);
  EXPECT_EQ(got.output_exists, expected.output_exists);
  EXPECT_EQ(got.output, expected.output);
}

}  // namespace

TEST(ChunkPass, GivesWhatLineByLineGivesWithAnyWorkers) {
  TempDir dir;
  for (const s_table& table : tables()) {
    for (const bool warn : {false, true}) {
      const s_conversion expected = convert(dir, table.text, 0, std::nullopt, warn);
      for (const std::size_t workers : {0, 1, 3}) {
        for (const std::size_t chunk_bytes : {1, 13, 4096, 1 << 17}) {
          SCOPED_TRACE(std::string(table.label) + (warn ? ", -warn, " : ", ") +
                       std::to_string(workers) + " workers, chunks of " +
                       std::to_string(chunk_bytes));
          expect_same(convert(dir, table.text, chunk_bytes, workers, warn), expected);
        }
      }
    }
  }
}

// Chunks larger than the address space, read from a pipe, whose size
// cannot bound them: no memory for them, and the run goes on line by line
// rather than failing. From a file they take no more than the file.
TEST(ChunkPass, GoesOnLineByLineWithoutMemoryForChunks) {
  TempDir dir;
  const std::string text = tables()[2].text;
  for (const bool warn : {false, true}) {
    SCOPED_TRACE(warn ? "-warn" : "plain");
    const s_conversion expected = convert_piped(dir, text, 0, std::nullopt, warn);
    EXPECT_EQ(expected.status, 1);
    EXPECT_NE(expected.console.find("- Line 66: 1 values, 2 fields expected"), std::string::npos);
    expect_same(convert_piped(dir, text, std::size_t{1} << 50, 3, warn), expected);
    expect_same(convert(dir, text, std::size_t{1} << 50, 3, warn), convert(dir, text, 0, std::nullopt, warn));
  }
}
