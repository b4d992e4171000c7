// Refusing inputs that never end or that the program itself writes.
#include "common/input_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char not_file_or_pipe[] = "%s is not a file or a pipe\n";
constexpr char input_is_console[] = "Input file %s is the standard output\n";

bool is_null_device(const struct stat& status) {
  struct stat null_status = {};
  return ::stat("/dev/null", &null_status) == 0 && S_ISCHR(null_status.st_mode) &&
         status.st_rdev == null_status.st_rdev;
}

// A regular file that is also the standard output.
bool is_console(const struct stat& status) {
  struct stat console = {};
  return S_ISREG(status.st_mode) && ::fstat(STDOUT_FILENO, &console) == 0 &&
         S_ISREG(console.st_mode) && console.st_dev == status.st_dev &&
         console.st_ino == status.st_ino;
}

}  // namespace

e_input_check check_input(int fd) {
  struct stat status = {};
  if (::fstat(fd, &status) != 0) return e_input_check::ok;
  if (S_ISCHR(status.st_mode) && !::isatty(fd) && !is_null_device(status)) {
    return e_input_check::not_file_or_pipe;
  }
  return is_console(status) ? e_input_check::is_console : e_input_check::ok;
}

// Only a device is opened, to ask whether it is a terminal; a pipe opened
// and closed here could cost its writer what it writes.
e_input_check check_input(const char* path) {
  struct stat status = {};
  if (::stat(path, &status) != 0) return e_input_check::ok;
  if (!S_ISCHR(status.st_mode)) {
    return is_console(status) ? e_input_check::is_console : e_input_check::ok;
  }
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return e_input_check::ok;
  const e_input_check why = check_input(fd);
  ::close(fd);
  return why;
}

std::FILE* open_input(const char* path, e_input_check* why) {
  std::FILE* file = std::fopen(path, "rb");
  const e_input_check check = file != nullptr ? check_input(::fileno(file)) : e_input_check::ok;
  if (why != nullptr) *why = check;
  if (check == e_input_check::ok) return file;
  std::fclose(file);
  return nullptr;
}

const char* input_message(e_input_check why, const char* otherwise) {
  switch (why) {
    case e_input_check::not_file_or_pipe:
      return not_file_or_pipe;
    case e_input_check::is_console:
      return input_is_console;
    case e_input_check::ok:
      break;
  }
  return otherwise;
}
