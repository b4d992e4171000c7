// A NUL byte in a text table: an error naming its line, in every section.
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "console.h"
#include "conversion.h"
#include "tabconv/tabconv.h"

namespace {

const std::string head = "BYTE;STRING 3;\nTABLEID 7\nA=1\n<ENDSTRING>\n";
// Built with a count because a literal "\0" would convert to an empty string; joined with + it
// keeps its one byte inside a text.
const std::string nul(1, '\0');

std::string data_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += std::to_string(i % 250) + ";abc;\n";
  return lines;
}

// A stream of text followed by NUL bytes up to a large limit, as a text
// table piped from /dev/zero gives; counts the bytes it handed out.
struct s_endless_nul {
  std::string text;
  std::size_t handed = 0;
};

// 256 MiB. The stream does end, so a conversion that reads on and on fails the check of handed
// below instead of running for ever.
constexpr std::size_t endless_limit = std::size_t{256} << 20;

// The read callback for fopencookie. It fills the whole buffer unless the limit comes first; once
// the limit is reached it returns 0, which the stream takes as end of file.
ssize_t read_endless_nul(void* cookie, char* buffer, std::size_t size) {
  s_endless_nul* stream = static_cast<s_endless_nul*>(cookie);
  std::size_t given = 0;
  while (given < size && stream->handed < endless_limit) {
    const std::size_t at = stream->handed;
    std::size_t piece = std::min(size - given, endless_limit - at);
    // Ends a piece where text ends, so one pass either copies text or writes zeros. With the 16
    // bytes of "BYTE;\nTABLEID 1\n" and a larger buffer, the first pass copies 16 and the second
    // zeros the rest.
    if (at < stream->text.size()) {
      piece = std::min(piece, stream->text.size() - at);
      std::memcpy(buffer + given, stream->text.data() + at, piece);
    } else {
      std::memset(buffer + given, 0, piece);
    }
    given += piece;
    stream->handed += piece;
  }
  return static_cast<ssize_t>(given);
}

}  // namespace

// A line of NUL bytes that goes on without end is named as soon as its
// first bytes are read, in every section, line by line and in chunks.
TEST(TabconvNul, AnEndlessLineOfNulBytesIsNamedAtOnce) {
  struct s_case {
    const char* label;
    std::string text;
    bool debug;
    std::size_t chunk_bytes;
    std::string console_end;
  };
  const std::string data = "- Line 6: NUL byte\n- Error reading data\n";
  const s_case cases[] = {
      {"the field line", "", false, 1 << 17,
       "- Line 1: NUL byte\n- Error reading the Field structure\n"},
      {"the constants", "BYTE;\nTABLEID 1\n", false, 1 << 17,
       "- Line 3: NUL byte\n- Error reading strings\n"},
      {"data in chunks", head + "1;abc;\n", false, 1 << 17, data},
      {"data line by line", head + "1;abc;\n", false, 0, data},
      {"data with the debug echo", head + "1;abc;\n", true, 1 << 17, data},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    s_endless_nul endless{c.text};
    // Only reading is supplied. The stream keeps a pointer to endless, which therefore has to live
    // until the fclose below.
    std::FILE* input = ::fopencookie(&endless, "r", {read_endless_nul, nullptr, nullptr, nullptr});
    ASSERT_NE(input, nullptr);
    s_tabconv_options options;
    options.debug = c.debug;
    options.chunk_bytes = c.chunk_bytes;
    Console console;
    const std::string output = dir.path("out.dbt");
    EXPECT_EQ(convert_stream(input, "zeros", output.c_str(), options, console.stream()), 1);
    std::fclose(input);
    const std::string printed = console.text();
    ASSERT_GE(printed.size(), c.console_end.size());
    // Only the end is compared, since the debug case prints its listing before the error.
    EXPECT_EQ(printed.substr(printed.size() - c.console_end.size()), c.console_end);
    // A few read blocks, not the whole endless line.
    EXPECT_LT(endless.handed, std::size_t{4} << 20);
    bool exists = true;
    read_text(output, &exists);
    EXPECT_FALSE(exists);
  }
}

TEST(TabconvNul, EveryLineWithANulByteIsNamed) {
  struct s_case {
    const char* label;
    std::string text;
    std::string console;
  };
  const std::string field = "- Error reading the Field structure\n";
  const std::string tableid = "- Could not read tableID\n";
  const std::string strings = "- Error reading strings\n";
  const std::string data = "- Error reading data\n";
  const std::string long_value(200000, 'x');
  const s_case cases[] = {
      {"first byte", nul + "BYTE;\nTABLEID 1\n<ENDSTRING>\n", "- Line 1: NUL byte\n" + field},
      {"field line", "BYTE;" + nul + "STRING 3;\nTABLEID 1\n<ENDSTRING>\n",
       "- Line 1: NUL byte\n" + field},
      {"table ID line", "BYTE;\nTABLEID 1" + nul + "\n<ENDSTRING>\n",
       "- Line 2: NUL byte\n" + tableid},
      {"constant text", "BYTE;\nTABLEID 1\nA=1" + nul + "2\n<ENDSTRING>\n",
       "- Line 3: NUL byte\n" + strings},
      {"end of strings", "BYTE;\nTABLEID 1\n<ENDSTRING>" + nul + "\n1;\n",
       "- Line 3: NUL byte\n" + strings},
      {"comment line", head + "// note" + nul + " more\n1;abc;\n", "- Line 5: NUL byte\n" + data},
      {"number value", head + "1;abc;\n2" + nul + "5;abc;\n", "- Line 6: NUL byte\n" + data},
      {"string value", head + "1;a" + nul + "c;\n", "- Line 5: NUL byte\n" + data},
      {"blank-looking line", head + "1;abc;\n  " + nul + "\n2;abc;\n",
       "- Line 6: NUL byte\n" + data},
      {"before a CR LF", head + "1;abc;" + nul + "\r\n", "- Line 5: NUL byte\n" + data},
      {"last line without a line feed", head + "1;abc;\n2;ab" + nul,
       "- Line 6: NUL byte\n" + data},
      {"end of data line", head + "1;abc;\n<ENDDATA>" + nul + "\n", "- Line 6: NUL byte\n" + data},
      {"after many lines", head + data_lines(20000) + "3;" + nul + ";\n",
       "- Line 20005: NUL byte\n" + data},
      {"after a short line", head + "1;abc;\n2\n3;" + nul + ";\n",
       "- Line 6: 1 values, 2 fields expected\n- Line 7: NUL byte\n" + data},
      {"end of a line longer than a read block", head + "1;" + long_value + nul + ";\n",
       "- Line 5: NUL byte\n" + data},
      {"after a short line", head + ";\n1;" + nul + ";\n",
       "- Line 5: 0 values, 2 fields expected\n- Line 6: NUL byte\n" + data},
      {"after short lines in many lines", head + "1;\n" + data_lines(20000) + "3;" + nul + ";\n",
       "- Line 5: 1 values, 2 fields expected\n- Line 20006: NUL byte\n" + data},
  };
  // Line by line, and in chunks that cut the lines anywhere.
  for (const std::size_t chunk_bytes : {0, 1, 7, 64, 1 << 21}) {
    // The messages must not depend on the size: 0 converts line by line, 1 puts an edge after each
    // byte, and 1 << 21 is larger than the longest of these texts.
    s_tabconv_options options;
    options.chunk_bytes = chunk_bytes;
    for (const s_case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", chunks of " + std::to_string(chunk_bytes));
      TempDir dir;
      const s_conversion run = convert_in(dir, c.text, options);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.console, c.console);
      EXPECT_FALSE(run.output_exists);
    }
  }
}

TEST(TabconvNul, DebugListingComesFirst) {
  const s_conversion run = convert_text(head + "1;abc;\n2;x" + nul + ";\n", true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console,
            "Field 0 : type 0, length 1\nField 1 : type 7, length 3\nTableID 7\n"
            "String 0 : A = |1|\n\n0:1| 1:abc \n- Line 6: NUL byte\n- Error reading data\n");
}

// Nothing after the end line is read, so a NUL byte there is no error.
TEST(TabconvNul, BytesAfterTheEndLineStayUnread) {
  const s_conversion run = convert_text(head + "1;abc;\n<ENDDATA>\n" + nul + "x\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, bytes({5, 0, 7, 0, 0, 0, 0, 0, 1, 'a', 'b', 'c', 0}));
}

// A NUL byte that reaches a failed run keeps the previous table file.
TEST(TabconvNul, PreviousTableFileStays) {
  TempDir dir;
  const s_conversion first = convert_in(dir, head + "1;abc;\n");
  ASSERT_EQ(first.status, 0);
  // The directory is the same and out.dbt is not removed in between, so second.output is what the
  // failed run left there.
  const s_conversion second = convert_in(dir, head + "1;abc;\n2;" + nul + "bc;\n");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.output, first.output);
}
