// Room asked for ahead of an output file's text: a regular file gets it up
// to where it is asked and no further; other outputs, a file opened for
// appending and asks past the limit on file sizes get none.
#include "common/output_room.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "common_files.h"

namespace {

constexpr std::uint64_t mib = std::uint64_t{1} << 20;

// The bytes of the device a file holds.
std::uint64_t held_bytes(int fd) {
  struct stat status = {};
  return ::fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_blocks) * 512 : 0;
}

std::uint64_t file_size(int fd) {
  struct stat status = {};
  return ::fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

TEST(OutputRoom, ARegularFileGetsRoomUpToWhatIsAskedAndNoFurther) {
  TempDir dir;
  std::FILE* out = std::fopen(dir.path("out").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  // Bytes the stream holds unwritten: the room begins after them.
  std::fputs("before\n", out);
  OutputRoom room = OutputRoom::of(out);
  ASSERT_TRUE(room.active());
  EXPECT_EQ(room.reserved(), 7u);
  const int fd = ::fileno(out);
  if (!room.ask_to(mib)) GTEST_SKIP() << "this file system gives no room ahead";
  EXPECT_EQ(room.reserved(), mib);
  EXPECT_GE(held_bytes(fd), mib - 7);
  EXPECT_LE(held_bytes(fd), mib + 64 * 1024);
  EXPECT_EQ(file_size(fd), 0u);
  // Room already had is not asked for again.
  EXPECT_TRUE(room.ask_to(mib / 2));
  EXPECT_EQ(room.reserved(), mib);
  EXPECT_TRUE(room.ask_to(3 * mib));
  EXPECT_GE(held_bytes(fd), 3 * mib - 7);
  EXPECT_LE(held_bytes(fd), 3 * mib + 64 * 1024);
  EXPECT_EQ(file_size(fd), 0u);
  std::fclose(out);
}

TEST(OutputRoom, APipeTheNullDeviceAndAFileOpenedToAppendGetNone) {
  TempDir dir;
  write_text(dir.path("appended"), "text\n");
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int null_fd = ::open("/dev/null", O_WRONLY);
  const int appended = ::open(dir.path("appended").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(null_fd, 0);
  ASSERT_GE(appended, 0);
  const std::uint64_t appended_held = held_bytes(appended);
  const struct {
    const char* name;
    int fd;
  } cases[] = {{"pipe", ends[1]}, {"/dev/null", null_fd}, {"appended", appended}, {"no descriptor", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(OutputRoom::in_place(c.fd));
    OutputRoom room = OutputRoom::of(c.fd);
    EXPECT_FALSE(room.active());
    EXPECT_FALSE(room.ask_to(mib));
  }
  EXPECT_EQ(held_bytes(appended), appended_held);
  for (int fd : {ends[0], ends[1], null_fd, appended}) ::close(fd);
}

TEST(OutputRoom, AnAskPastTheLimitOnFileSizesEndsTheAsking) {
  TempDir dir;
  const int fd = ::open(dir.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = 2 * mib;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
  OutputRoom room(fd, 0);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_TRUE(room.active());
  if (!room.ask_to(mib)) GTEST_SKIP() << "this file system gives no room ahead";
  EXPECT_FALSE(room.ask_to(2 * mib + 1));
  EXPECT_FALSE(room.active());
  // Given up for good: not even room within the limit is asked for.
  EXPECT_FALSE(room.ask_to(mib + mib / 2));
  EXPECT_LE(held_bytes(fd), mib + 64 * 1024);
  ::close(fd);
}

}  // namespace
