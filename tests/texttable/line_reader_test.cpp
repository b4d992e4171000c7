// A byte order mark is no part of the first line, and nothing else is dropped.
#include "texttable/line_reader.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  std::vector<std::string> lines;
  if (stream == nullptr) return lines;
  {
    LineReader reader(stream);
    while (reader.next()) lines.emplace_back(reader.line(), reader.length());
  }
  std::fclose(stream);
  return lines;
}

}  // namespace

TEST(LineReader, DropsAByteOrderMarkAtTheStartOnly) {
  struct s_case {
    const char* label;
    std::string text;
    std::vector<std::string> lines;
  };
  const s_case cases[] = {
      {"at the start", "\xEF\xBB\xBF" "BYTE;\r\nTABLEID 1\n", {"BYTE;\n", "TABLEID 1\n"}},
      {"a line of the mark alone", "\xEF\xBB\xBF\n", {"\n"}},
      {"the mark and no line feed", "\xEF\xBB\xBF" "x", {"x"}},
      {"on the second line", "a\n\xEF\xBB\xBF" "b\n", {"a\n", "\xEF\xBB\xBF" "b\n"}},
      {"twice", "\xEF\xBB\xBF\xEF\xBB\xBF" "c\n", {"\xEF\xBB\xBF" "c\n"}},
      {"a part of one", "\xEF\xBB" "d\n", {"\xEF\xBB" "d\n"}},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(lines_of(c.text), c.lines);
  }
}
