// Tests of reading an input whole: a file in place, a pipe copied, the
// devices the input check refuses or reads as empty.
#include "common/input_bytes.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

std::string bytes_of(const InputBytes& input) {
  return std::string(reinterpret_cast<const char*>(input.data()), input.size());
}

std::string reread(const InputBytes& input) {
  std::ifstream file(input.reopen_path(), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(InputBytes, FileIsReadInPlaceAndCanBeOpenedAgain) {
  TempDir dir;
  const std::string text = std::string("ab\0cd", 5) + std::string(100000, 'x');
  write_text(dir.path("f"), text);
  InputBytes input;
  e_input_check why = e_input_check::ok;
  ASSERT_TRUE(input.read(dir.path("f").c_str(), &why));
  EXPECT_EQ(bytes_of(input), text);
  EXPECT_TRUE(input.in_place());
  EXPECT_FALSE(input.null_device());
  EXPECT_EQ(reread(input), text);
  input.release();
  EXPECT_EQ(input.size(), 0u);
  EXPECT_EQ(reread(input), text);  // the descriptor stays
}

// A file another process cuts short while it is read: the pages past its
// new end read as 0 instead of ending the program, and the input says so;
// a read that stayed before the end marks nothing.
TEST(InputBytes, FileCutShortWhileReadIsToldNotFatal) {
  TempDir dir;
  const std::size_t size = 1 << 20;
  for (const bool past_end : {false, true}) {
    write_text(dir.path("f"), std::string(size, 'x'));
    InputBytes input;
    e_input_check why = e_input_check::ok;
    ASSERT_TRUE(input.read(dir.path("f").c_str(), &why, InputBytes::e_mapping::on_demand));
    ASSERT_EQ(::truncate(dir.path("f").c_str(), 4096), 0);
    EXPECT_EQ(input.data()[100], 'x');
    if (past_end) {
      EXPECT_EQ(input.data()[size - 1], 0);
      EXPECT_EQ(input.data()[size / 2], 0);
    }
    EXPECT_EQ(input.cut_short(), past_end);
  }
  // A SIGBUS of any other memory still ends the program.
  EXPECT_EXIT(
      {
        write_text(dir.path("g"), std::string(size, 'x'));
        InputBytes input;
        e_input_check why = e_input_check::ok;
        if (!input.read(dir.path("g").c_str(), &why)) std::exit(0);
        ::raise(SIGBUS);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGBUS), "");
}

// A FIFO gives its bytes once; they are kept for every later reading,
// read into memory or into a memory file, which can be opened again.
TEST(InputBytes, FifoIsCopiedWholeOnce) {
  for (const InputBytes::e_mapping mapping : {InputBytes::e_mapping::whole, InputBytes::e_mapping::on_demand}) {
    SCOPED_TRACE(static_cast<int>(mapping));
    TempDir dir;
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string text(3000000, 'p');
    for (std::size_t i = 0; i < text.size(); i += 4093) text[i] = static_cast<char>(i % 251);
    const pid_t child = ::fork();
    if (child == 0) {
      std::ofstream(fifo, std::ios::binary) << text;
      ::_exit(0);
    }
    InputBytes input;
    e_input_check why = e_input_check::ok;
    ASSERT_TRUE(input.read(fifo.c_str(), &why, mapping));
    EXPECT_EQ(bytes_of(input), text);
    EXPECT_FALSE(input.in_place());
    EXPECT_EQ(reread(input), text);
    input.release();
    EXPECT_EQ(input.size(), 0u);
    EXPECT_EQ(reread(input), text);  // the memory file stays
    ::waitpid(child, nullptr, 0);
  }
}

// An empty pipe reads as no bytes.
TEST(InputBytes, EmptyPipeIsEmpty) {
  TempDir dir;
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    std::ofstream(fifo, std::ios::binary).flush();
    ::_exit(0);
  }
  InputBytes input;
  e_input_check why = e_input_check::ok;
  ASSERT_TRUE(input.read(fifo.c_str(), &why));
  EXPECT_EQ(input.size(), 0u);
  EXPECT_EQ(reread(input), "");
  ::waitpid(child, nullptr, 0);
}

TEST(InputBytes, DevicesAndMissingFiles) {
  InputBytes null;
  e_input_check why = e_input_check::ok;
  ASSERT_TRUE(null.read("/dev/null", &why));
  EXPECT_EQ(null.size(), 0u);
  EXPECT_TRUE(null.null_device());

  InputBytes zero;
  EXPECT_FALSE(zero.read("/dev/zero", &why));
  EXPECT_EQ(why, e_input_check::not_file_or_pipe);

  TempDir dir;
  InputBytes absent;
  why = e_input_check::ok;
  errno = 0;
  EXPECT_FALSE(absent.read(dir.path("absent").c_str(), &why));
  EXPECT_EQ(why, e_input_check::ok);
  EXPECT_EQ(errno, ENOENT);

  InputBytes folder;
  errno = 0;
  EXPECT_FALSE(folder.read(dir.path("").c_str(), &why));
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
