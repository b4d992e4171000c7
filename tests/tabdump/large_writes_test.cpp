// Text taken block by block reaches a regular file whole and in order,
// written up to the last multiple of the writes' alignment and the rest
// held; a file it cannot write to is said to have failed; other outputs,
// and the console's file, are left to their stream.
#include "tabdump/large_writes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::size_t unit = LargeWrites::write_bytes;

// What writes are aligned to after nb_written bytes: a power of two from
// the least to the most, at most a sixteenth of what was written.
std::size_t alignment(std::size_t nb_written) {
  std::size_t bytes = LargeWrites::least_write_bytes;
  while (bytes < unit && 16 * bytes <= nb_written) bytes *= 2;
  return bytes;
}

// A block of size bytes whose text tells where in the whole it stands.
std::string block_text(std::size_t size, std::size_t at) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (at + i) * 7 % 26);
  return text;
}

std::string file_text(std::FILE* file) {
  std::fflush(file);
  std::string text;
  char chunk[1 << 16];
  std::size_t got = 0;
  std::rewind(file);
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  return text;
}

std::size_t file_size(int fd) {
  struct stat status = {};
  return ::fstat(fd, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

// A new empty file opened in mode; its path in *path, to remove.
std::FILE* open_empty_file(const char* mode, std::string* path) {
  char name[] = "/tmp/large_writes_XXXXXX";
  const int made = ::mkstemp(name);
  if (made < 0) return nullptr;
  ::close(made);
  *path = name;
  return std::fopen(name, mode);
}

struct s_case {
  const char* name;
  std::string before;  // already in the stream, unwritten
  std::vector<std::size_t> sizes;
};

TEST(LargeWrites, WritesEveryBlockInOrderAndHoldsOnlyPastTheLastAlignedEnd) {
  const std::vector<s_case> cases = {
      {"small blocks", "", {1, 100, 4096, 7, 65536}},
      {"blocks around the multiple", "", {unit - 1, 1, 1, unit - 2, unit + 3}},
      {"a block of several writes", "", {3 * unit + 5, 17}},
      {"text of the stream first", "head\n", {unit, unit / 2, unit / 2, 9}},
      {"many blocks to one write", "", std::vector<std::size_t>(40, unit / 32 + 1)},
      {"empty blocks between", "x", {0, 10, 0, unit, 0}},
      {"writes growing to the largest", "", std::vector<std::size_t>(48, unit / 2 + 7)},
      {"short texts and long ones", "",
       {100, 3000, LargeWrites::least_write_bytes - 1, LargeWrites::least_write_bytes, 100,
        2 * unit, 7000}},
  };
  for (const s_case& test : cases) {
    SCOPED_TRACE(test.name);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs(test.before.c_str(), file);
    const int fd = LargeWrites::descriptor(file, nullptr);
    ASSERT_EQ(fd, ::fileno(file));
    LargeWrites writes(file, fd);
    std::string expected = test.before;
    std::size_t file_end = 0;    // where the file should end
    std::size_t nb_written = 0;  // of that, what the writes wrote
    for (const std::size_t size : test.sizes) {
      std::string block = block_text(size, expected.size());
      block.append(5, '#');  // room past the text, never written
      expected.append(block, 0, size);
      const char* const buffer = block.data();
      ASSERT_TRUE(writes.take(&block, size));
      // A short text is copied, a long one taken (and a spare given); a text
      // a string holds in itself tells nothing.
      if (size > 16) {
        EXPECT_EQ(block.data() == buffer, size < LargeWrites::least_write_bytes) << size;
      }
      if (size > 0) file_end = std::max(file_end, test.before.size());
      const std::size_t aligned = expected.size() - expected.size() % alignment(nb_written);
      if (aligned > file_end) {
        nb_written += aligned - file_end;
        file_end = aligned;
      }
      EXPECT_EQ(file_size(fd), file_end);
    }
    EXPECT_TRUE(writes.flush());
    EXPECT_EQ(file_size(fd), expected.size());
    EXPECT_EQ(file_text(file), expected);
    std::fclose(file);
  }
}

TEST(LargeWrites, TextAfterAFlushGoesWhereTheFileNowEnds) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  LargeWrites writes(file, LargeWrites::descriptor(file, nullptr));
  std::string first = "first part\n";
  ASSERT_TRUE(writes.take(&first, 11));
  ASSERT_TRUE(writes.flush());
  // Another writer of the same file, as a console shared with the output.
  ASSERT_EQ(::write(::fileno(file), "said\n", 5), 5);
  std::string second = block_text(unit + 10, 0);
  ASSERT_TRUE(writes.take(&second, second.size()));
  ASSERT_TRUE(writes.flush());
  EXPECT_EQ(file_text(file), "first part\nsaid\n" + block_text(unit + 10, 0));
  std::fclose(file);
}

TEST(LargeWrites, AFileThatCannotBeWrittenFailsAndDropsTheRest) {
  std::string path;
  std::FILE* file = open_empty_file("r", &path);
  ASSERT_NE(file, nullptr);
  LargeWrites writes(file, LargeWrites::descriptor(file, nullptr));
  ASSERT_TRUE(writes.active());
  std::string small = "held";
  EXPECT_TRUE(writes.take(&small, 4));
  EXPECT_FALSE(writes.flush());
  std::string big = block_text(2 * unit, 0);
  EXPECT_FALSE(writes.take(&big, big.size()));
  EXPECT_FALSE(writes.flush());
  EXPECT_EQ(file_size(::fileno(file)), 0u);
  std::fclose(file);
  ::unlink(path.c_str());
}

TEST(LargeWrites, OnlyARegularFileNotAppendedToNorTheConsolesIsWrittenDirectly) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::FILE* pipe_end = ::fdopen(ends[1], "w");
  ASSERT_NE(pipe_end, nullptr);
  EXPECT_EQ(LargeWrites::descriptor(pipe_end, nullptr), -1);
  std::fclose(pipe_end);
  ::close(ends[0]);

  std::string path;
  std::FILE* appended = open_empty_file("a", &path);
  ASSERT_NE(appended, nullptr);
  EXPECT_EQ(LargeWrites::descriptor(appended, nullptr), -1);
  std::fclose(appended);
  ::unlink(path.c_str());

  std::FILE* file = std::tmpfile();
  std::FILE* other = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_NE(other, nullptr);
  std::FILE* same = ::fdopen(::dup(::fileno(file)), "w");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(LargeWrites::descriptor(file, other), ::fileno(file));
  EXPECT_EQ(LargeWrites::descriptor(file, same), -1);  // the console's file
  std::fclose(same);
  std::fclose(other);
  std::fclose(file);

  EXPECT_EQ(LargeWrites::descriptor(nullptr, nullptr), -1);
  std::FILE* memory = ::fmemopen(nullptr, 64, "w");
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(LargeWrites::descriptor(memory, nullptr), -1);
  EXPECT_FALSE(LargeWrites(memory, -1).active());
  std::fclose(memory);
}

}  // namespace
