// Tests of the input check: endless devices and the standard output refused.
#include "common/input_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "common_files.h"

namespace {

// The check of path with the standard output sent to console_path (the
// test's own standard output when empty), in a child so that this one's
// stays as it is. Returns the e_input_check as the exit status, or -1.
int checked_in_child(const std::string& path, const std::string& console_path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (!console_path.empty()) {
      const int console = ::open(console_path.c_str(), O_WRONLY | O_APPEND);
      if (console < 0 || ::dup2(console, STDOUT_FILENO) < 0) ::_exit(100);
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const e_input_check by_stream = file != nullptr ? check_input(::fileno(file)) : e_input_check::ok;
    // Both forms must agree.
    if (by_stream != check_input(path.c_str())) ::_exit(101);
    ::_exit(static_cast<int>(by_stream));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(InputCheck, RefusesEndlessDevicesAndTheStandardOutput) {
  TempDir dir;
  const std::string file = dir.path("table.txt");
  const std::string other = dir.path("other.txt");
  write_text(file, "BYTE;\n");
  write_text(other, "");
  ASSERT_EQ(::mkfifo(dir.path("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(file.c_str(), dir.path("link").c_str()), 0);
  struct s_case {
    std::string input;
    std::string console;
    e_input_check expected;
  };
  const s_case cases[] = {
      {file, "", e_input_check::ok},
      {file, other, e_input_check::ok},
      {"/dev/null", "", e_input_check::ok},
      {"/dev/zero", "", e_input_check::not_file_or_pipe},
      {"/dev/urandom", "", e_input_check::not_file_or_pipe},
      {file, file, e_input_check::is_console},
      {dir.path("link"), file, e_input_check::is_console},
      {"/dev/null", "/dev/null", e_input_check::ok},
      {dir.path("absent"), "", e_input_check::ok},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.input + " with standard output " + c.console);
    EXPECT_EQ(checked_in_child(c.input, c.console), static_cast<int>(c.expected));
  }
  // A pipe is looked at without being opened, so its writer loses nothing.
  EXPECT_EQ(check_input(dir.path("pipe").c_str()), e_input_check::ok);
}

TEST(InputCheck, OpensOnlyWhatItAllows) {
  TempDir dir;
  const std::string file = dir.path("table.txt");
  write_text(file, "BYTE;\n");
  struct s_case {
    std::string input;
    bool opens;
    e_input_check why;
  };
  const s_case cases[] = {
      {file, true, e_input_check::ok},
      {"/dev/null", true, e_input_check::ok},
      {"/dev/zero", false, e_input_check::not_file_or_pipe},
      {dir.path("absent"), false, e_input_check::ok},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.input);
    e_input_check why = e_input_check::is_console;
    std::FILE* opened = open_input(c.input.c_str(), &why);
    EXPECT_EQ(opened != nullptr, c.opens);
    EXPECT_EQ(why, c.why);
    if (opened != nullptr) {
      // /dev/null reads as an empty input.
      if (c.input == "/dev/null") {
        EXPECT_EQ(std::fgetc(opened), EOF);
      }
      std::fclose(opened);
    }
  }
}

TEST(InputCheck, NamesWhyAnInputIsRefused) {
  const char own[] = "Cannot open %s\n";
  EXPECT_STREQ(input_message(e_input_check::ok, own), own);
  EXPECT_STREQ(input_message(e_input_check::not_file_or_pipe, own), "%s is not a file or a pipe\n");
  EXPECT_STREQ(input_message(e_input_check::is_console, own),
               "Input file %s is the standard output\n");
}
