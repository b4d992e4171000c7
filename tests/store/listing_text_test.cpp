// The listing's lines against printf with the listing's format, line after
// line, so that every text kept from the line before is also replaced.
#include "store/listing_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/store_checks.h"

namespace {

struct s_line {
  dword index;
  byte table;
  byte source;
  word key;
  word length;
};

std::string printed(const s_line& line) {
  char text[listing_line_max + 1];
  std::snprintf(text, sizeof text, " %4u |   %3u |    %3u | %5u | %4u\n", line.index, line.table,
                line.source, line.key, line.length);
  return text;
}

std::string formatted(ListingText* text, const s_line& line) {
  char out[listing_line_max + 1];
  char* end = text->put_line(out, line.index, DBTag(line.table, line.source, line.key), line.length);
  return std::string(out, static_cast<std::size_t>(end - out));
}

}  // namespace

TEST(ListingText, EveryLineAsPrintfFormatsIt) {
  // Each column at the edges of its digit counts, with the lines around it
  // keeping or changing table, source, length and the index's upper digits.
  const s_line lines[] = {
      {0, 0, 0, 0, 0},          {1, 0, 0, 1, 0},          {9, 9, 1, 9, 9},
      {10, 10, 10, 10, 10},     {99, 99, 99, 99, 99},     {100, 100, 100, 100, 100},
      {999, 255, 255, 999, 999}, {1000, 255, 255, 1000, 1000}, {9999, 3, 1, 9999, 9999},
      {10000, 3, 1, 10000, 10000}, {10001, 3, 1, 10001, 10000}, {19999, 3, 2, 65535, 65535},
      {20000, 3, 2, 0, 33},     {99999, 4, 2, 5, 33},     {100000, 4, 2, 6, 33},
      {100001, 4, 2, 7, 1},     {1234567, 200, 0, 12345, 2}, {1240000, 200, 0, 1, 2},
      {9999999, 1, 1, 1, 1},    {10000000, 1, 1, 1, 1},   {4294967295u, 254, 255, 65535, 0},
      {5, 0, 0, 0, 0},          {123456, 0, 0, 0, 0},     {10000, 0, 0, 0, 0},
  };
  ListingText kept;
  for (const s_line& line : lines) {
    SCOPED_TRACE(printed(line));
    EXPECT_EQ(formatted(&kept, line), printed(line));
    ListingText fresh;
    EXPECT_EQ(formatted(&fresh, line), printed(line));
  }
}

// Runs of consecutive entries, as a sorted listing has them: lines made
// from the last one converted, across the hundreds of the index and the
// key, their first hundred, a key's end into the next source and table,
// and a length or an index that breaks the run.
TEST(ListingText, RunsOfEntriesAsPrintfFormatsThem) {
  struct s_run {
    dword index;
    dword tag;  // the first tag's number, counted up along the run
    word length;
    dword count;
  };
  const s_run runs[] = {
      {0, DBTag(0, 1, 0).number(), 33, 450},          {9900, DBTag(3, 1, 9800).number(), 33, 300},
      {99950, DBTag(7, 1, 65400).number(), 4, 300},   {999990, DBTag(254, 254, 65480).number(), 1, 120},
      {150, DBTag(2, 2, 150).number(), 65535, 3},     {4294967200u, DBTag(9, 0, 300).number(), 0, 95},
      {151, DBTag(2, 2, 152).number(), 65535, 3},     {160, DBTag(2, 2, 155).number(), 7, 3},
  };
  ListingText kept;
  for (const s_run& run : runs) {
    for (dword i = 0; i < run.count; ++i) {
      const DBTag tag(run.tag + i);
      const s_line line = {run.index + i, tag.table(), tag.source(), tag.key(), run.length};
      SCOPED_TRACE(printed(line));
      ASSERT_EQ(formatted(&kept, line), printed(line));
    }
  }
}

// The same runs as a listing writes them: a line put, then as many lines
// after it as nb_next allows put at once by put_next, then the next line
// put again, each as printf formats it.
TEST(ListingText, LinesPutAtOnceAsPrintfFormatsThem) {
  const struct {
    dword index;
    DBTag tag;
    word length;
    dword count;
  } runs[] = {
      {0, DBTag(0, 1, 0), 33, 450},       {9900, DBTag(3, 1, 9800), 33, 300}, {99950, DBTag(7, 1, 65400), 4, 300},
      {130, DBTag(2, 2, 175), 65535, 260}, {4294967000u, DBTag(9, 0, 300), 0, 295},
  };
  ListingText kept;
  dword nb_at_once = 0;
  for (const auto& run : runs) {
    std::string expected;
    std::string written;
    for (dword i = 0; i < run.count; ++i) {
      const DBTag tag(run.tag.number() + i);
      expected += printed({run.index + i, tag.table(), tag.source(), tag.key(), run.length});
    }
    for (dword i = 0; i < run.count;) {
      char out[100 * 64];
      const DBTag tag(run.tag.number() + i);
      char* end = kept.put_line(out, run.index + i, tag, run.length);
      const dword count = std::min(kept.nb_next(run.index + i, tag), run.count - i - 1);
      end = kept.put_next(end, run.index + i + 1, DBTag(tag.number() + 1), count);
      nb_at_once += count;
      written.append(out, static_cast<std::size_t>(end - out));
      i += count + 1;
    }
    EXPECT_EQ(written, expected);
  }
  // Most lines of such runs are put at once.
  EXPECT_GT(nb_at_once, 1000u);
}

// Lines of tags that leave gaps, as put_lines writes them from a chunk:
// gaps of every size within and across the key's hundreds, keys below 100
// and from 65,500 on, other tables and sources, and indexes below 100,
// across their hundreds and at their end.
TEST(ListingText, LinesOfTagsPutAtOnceAsPrintfFormatsThem) {
  const struct {
    dword index;
    DBTag first;
    std::vector<dword> gaps;  // between one tag and the next, in turn
    word length;
    dword count;
  } chunks[] = {
      {0, DBTag(0, 1, 0), {2}, 33, 700},
      {9950, DBTag(3, 1, 9800), {2, 5, 1, 31, 99, 100, 101, 250, 3}, 33, 400},
      {99980, DBTag(7, 1, 64900), {7, 3, 2}, 4, 300},
      {140, DBTag(2, 2, 50), {1 << 16, 0x10001, 2, 1 << 24, 97}, 65535, 90},
      {4294967000u, DBTag(9, 0, 300), {1, 2, 1000}, 0, 290},
      {120, DBTag(9, 0, 80), {2}, 1, 60},
  };
  ListingText kept;
  for (const auto& chunk : chunks) {
    std::vector<dword> tags;
    std::string expected;
    for (dword i = 0, tag = chunk.first.number(); i < chunk.count; tag += chunk.gaps[i++ % chunk.gaps.size()]) {
      tags.push_back(tag);
      const DBTag at(tag);
      expected += printed({chunk.index + i, at.table(), at.source(), at.key(), chunk.length});
    }
    // In pieces of different sizes, as the blocks' room gives them.
    std::string written;
    for (dword i = 0, piece = 1; i < chunk.count; i += piece, piece = piece * 3 % 97 + 1) {
      piece = std::min(piece, chunk.count - i);
      std::vector<char> out(std::size_t{piece} * listing_line_max);
      char* end = kept.put_lines(out.data(), chunk.index + i, tags.data() + i, piece, chunk.length);
      written.append(out.data(), static_cast<std::size_t>(end - out.data()));
    }
    EXPECT_EQ(written, expected);
  }
}
