// The listing's lines against printf with the listing's format, line after
// line, so that every text kept from the line before is also replaced.
#include "store/listing_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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
