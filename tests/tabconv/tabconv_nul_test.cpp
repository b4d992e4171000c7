// A NUL byte in a text table: an error naming its line, in every section.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "conversion.h"
#include "tabconv/tabconv.h"

namespace {

const std::string head = "BYTE;STRING 3;\nTABLEID 7\nA=1\n<ENDSTRING>\n";
const std::string nul(1, '\0');

std::string data_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += std::to_string(i % 250) + ";abc;\n";
  return lines;
}

}  // namespace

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
  };
  // Line by line, and in chunks that cut the lines anywhere.
  for (const std::size_t chunk_bytes : {0, 1, 7, 64, 1 << 21}) {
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
  const s_conversion second = convert_in(dir, head + "1;abc;\n2;" + nul + "bc;\n");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.output, first.output);
}
