// The line reader: every line whole, its line feed kept and a carriage
// return before it dropped, across read blocks, with NUL bytes and read
// errors stopping it where they stand.
#include "texttable/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "text_streams.h"

namespace {

// The bytes one read of the line reader asks for at first.
constexpr std::size_t read_block = 1 << 16;

struct s_read {
  std::vector<std::string> lines;
  bool failed;
  std::uint64_t nul_line;
  std::uint64_t line_number;
};

// Every line until next() says no more, each checked for its terminator.
s_read read_all(LineReader* reader) {
  s_read read{{}, false, 0, 0};
  while (reader->next()) {
    EXPECT_EQ(reader->line()[reader->length()], '\0');
    EXPECT_EQ(std::strlen(reader->line()), reader->length());
    read.lines.emplace_back(reader->line(), reader->length());
  }
  EXPECT_STREQ(reader->line(), "");
  read.failed = reader->failed();
  read.nul_line = reader->nul_line();
  read.line_number = reader->line_number();
  return read;
}

s_read read_stream(const std::string& text) {
  std::FILE* stream = stream_of(text);
  if (stream == nullptr) return {};
  LineReader reader(stream);
  const s_read read = read_all(&reader);
  std::fclose(stream);
  return read;
}

// The lines as the rules give them, the slow way: up to each line feed, a
// carriage return before it dropped, and the rest a line of its own.
std::vector<std::string> expected_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t feed = text.find('\n', start);
    if (feed == std::string::npos) feed = text.size() - 1;
    std::string line = text.substr(start, feed + 1 - start);
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
      line.erase(line.size() - 2, 1);
    lines.push_back(line);
    start = feed + 1;
  }
  return lines;
}

void expect_lines(const std::string& text) {
  const s_read read = read_stream(text);
  EXPECT_EQ(read.lines, expected_lines(text));
  EXPECT_FALSE(read.failed);
  EXPECT_EQ(read.line_number, read.lines.size());
}

}  // namespace

TEST(LineReader, LinesKeepTheirLineFeedAndDropACarriageReturnBeforeIt) {
  struct s_case {
    const char* text;
    std::vector<std::string> lines;
  };
  const s_case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a\n"}},
      {"a\r\n", {"a\n"}},
      {"\n\r\n\n", {"\n", "\n", "\n"}},
      {"a\r", {"a\r"}},
      {"a\rb\r\r\n", {"a\rb\r\n"}},
      {"a\nb", {"a\n", "b"}},
      {"a\r\nb\r", {"a\n", "b\r"}},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const s_read from_stream = read_stream(c.text);
    EXPECT_EQ(from_stream.lines, c.lines);
    EXPECT_FALSE(from_stream.failed);
    // The same lines from memory, which must end in zero bytes.
    std::vector<char> memory(c.text, c.text + std::strlen(c.text));
    memory.resize(memory.size() + 1 + LineReader::line_slack, '\0');
    LineReader reader(memory.data(), std::strlen(c.text), 10);
    const s_read from_memory = read_all(&reader);
    EXPECT_EQ(from_memory.lines, c.lines);
    EXPECT_EQ(from_memory.line_number, 10 + c.lines.size());
  }
}

// A line end, a carriage return or a whole line at each place around the
// first read block's end, and lines several blocks long.
TEST(LineReader, LinesCrossingReadBlocksComeWhole) {
  for (std::size_t at = read_block - 3; at <= read_block + 3; ++at) {
    SCOPED_TRACE(at);
    expect_lines(std::string(at - 1, 'a') + "\r\nb\n");
    expect_lines(std::string(at, 'a') + "\r\nb\n");
    expect_lines(std::string(at, 'a') + "\n\r\n\r");
    expect_lines("x\n" + std::string(at, 'a'));
  }
  expect_lines(std::string(5 * read_block + 7, 'L') + "\r\n" + std::string(3 * read_block, 'M'));
}

TEST(LineReader, RandomLinesComeAsWritten) {
  std::mt19937 random(5);
  const char pieces[] = {'a', ';', ' ', '\r', '\n', '\n', '\t'};
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const std::size_t size = random() % (3 * read_block);
    while (text.size() < size) {
      text += random() % 200 == 0 ? std::string(random() % (2 * read_block), 'w')
                                  : std::string(1, pieces[random() % sizeof pieces]);
    }
    SCOPED_TRACE("round " + std::to_string(round));
    expect_lines(text);
  }
}

// A NUL byte stops the reader before its line, which is named; the lines
// before it come whole.
TEST(LineReader, NulByteStopsBeforeItsLine) {
  struct s_case {
    std::string text;
    std::size_t lines_before;
  };
  const std::string nul(1, '\0');
  const s_case cases[] = {
      {nul, 0},
      {"a\n" + nul + "\n", 1},
      {"a\nb" + nul, 1},
      {"a\r" + nul + "\n", 0},
      {"a\r\n" + nul + "\r\n", 1},
      {std::string(read_block - 1, 'a') + "\n" + nul, 1},
      {std::string(read_block - 1, 'a') + nul + "\nb\n", 0},
      {"a\n" + std::string(3 * read_block, 'b') + nul + "\n", 1},
      {"a\n" + std::string(read_block, 'b') + "\n" + nul + std::string(read_block, 'c'), 2},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 20)));
    const s_read read = read_stream(c.text + "after\n");
    EXPECT_EQ(read.lines.size(), c.lines_before);
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.nul_line, c.lines_before + 1);
  }
}

// A read error ends the input: no line is made of the bytes before it that
// no line feed ended.
TEST(LineReader, ReadErrorEndsTheInputAfterTheLastWholeLine) {
  const std::string text = "one\r\ntwo\n" + std::string(read_block + 5, 'x') + "\nfour\n";
  for (const std::size_t fail_at :
       {std::size_t{0}, std::size_t{4}, std::size_t{5}, std::size_t{9}, std::size_t{12},
        read_block + 14, read_block + 15, text.size() - 1}) {
    SCOPED_TRACE(fail_at);
    FailingText source(text, fail_at);
    std::FILE* stream = source.open();
    ASSERT_NE(stream, nullptr);
    LineReader reader(stream);
    const s_read read = read_all(&reader);
    std::fclose(stream);
    const std::size_t whole = fail_at == 0 ? std::string::npos : text.rfind('\n', fail_at - 1);
    const std::string before = whole == std::string::npos ? "" : text.substr(0, whole + 1);
    EXPECT_EQ(read.lines, expected_lines(before));
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.nul_line, 0u);
  }
}

// What the reader read ahead is handed over whole, carriage returns and
// all, however far the lines went.
TEST(LineReader, HandOverGivesTheBytesAfterTheCurrentLine) {
  const std::string text = "a\r\nb\r\n" + std::string(read_block, 'c') + "\r\nd";
  for (std::size_t taken = 0; taken <= 3; ++taken) {
    SCOPED_TRACE(taken);
    std::FILE* stream = stream_of(text);
    ASSERT_NE(stream, nullptr);
    LineReader reader(stream);
    std::size_t used = 0;
    for (std::size_t i = 0; i < taken; ++i) {
      ASSERT_TRUE(reader.next());
      used = text.find('\n', used) + 1;
    }
    const char* rest = nullptr;
    std::size_t size = 0;
    const bool at_end = reader.hand_over(&rest, &size);
    std::string after(rest, size);
    if (!at_end) after += rest_of(stream);
    EXPECT_EQ(after, text.substr(used));
    EXPECT_FALSE(reader.next());
    std::fclose(stream);
  }
}

// The bytes ahead() gives after the first line of reader.
std::string ahead_of_first_line(LineReader* reader) {
  if (!reader->next()) return "";
  const char* begin = nullptr;
  const char* end = nullptr;
  reader->ahead(&begin, &end);
  return std::string(begin, end);
}

// Lines passed over ahead of the reader count as handed out: the next line
// and its number follow them, in memory and from a stream across blocks.
TEST(LineReader, SkipPassesOverLinesReadAhead) {
  const std::string text = "one\ntwo\nthree\n" + std::string(read_block, 'c') + "\nlast\n";
  std::FILE* stream = stream_of(text);
  ASSERT_NE(stream, nullptr);
  LineReader reader(stream);
  EXPECT_EQ(ahead_of_first_line(&reader).substr(0, 10), "two\nthree\n");
  reader.skip(10, 2);
  EXPECT_STREQ(reader.line(), "");
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.line_number(), 4u);
  EXPECT_EQ(std::string(reader.line()), std::string(read_block, 'c') + "\n");
  ASSERT_TRUE(reader.next());
  EXPECT_STREQ(reader.line(), "last\n");
  EXPECT_EQ(reader.line_number(), 5u);
  std::fclose(stream);
}

// What ahead() gives stops before a NUL byte, whose line is named as ever.
TEST(LineReader, AheadStopsAtANulByte) {
  std::string text = "a\nbc\nd";
  text += '\0';
  text += "e\nf\n";
  std::FILE* stream = stream_of(text);
  ASSERT_NE(stream, nullptr);
  LineReader reader(stream);
  EXPECT_EQ(ahead_of_first_line(&reader), "bc\nd");
  reader.skip(3, 1);
  EXPECT_FALSE(reader.next());
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.nul_line(), 3u);
  std::fclose(stream);
}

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
    EXPECT_EQ(read_stream(c.text).lines, c.lines);
  }
}

// The last line, without a line feed, ends where the bytes read end: the
// words a reader may take past its terminator are zeros, whatever the
// input's length against the read blocks.
TEST(LineReader, ZerosFollowTheLastLine) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{100}, read_block - 1, read_block, read_block + 1,
                                 2 * read_block + 3}) {
    SCOPED_TRACE(size);
    std::string text(size, 'x');
    for (std::size_t at = 70; at < size; at += 97) text[at] = '\n';
    text.back() = 'y';
    std::FILE* stream = stream_of(text);
    ASSERT_NE(stream, nullptr);
    LineReader reader(stream);
    const char* last = nullptr;
    std::size_t length = 0;
    while (reader.next()) {
      last = reader.line();
      length = reader.length();
      if (last[length - 1] != 'y') continue;
      for (std::size_t k = 0; k <= LineReader::line_slack; ++k) EXPECT_EQ(last[length + k], '\0') << k;
    }
    EXPECT_NE(last, nullptr);
    std::fclose(stream);
  }
}
