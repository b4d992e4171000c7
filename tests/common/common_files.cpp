// File helpers of the common tests: modes, real paths, an unprivileged child.
#include "common_files.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

// Looks up modes and real paths and runs a check in a forked child. A failed lookup is told by the
// returned value, 07777 or an empty string.
mode_t mode_of(const std::string& path) {
  struct stat status = {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 07777;
}

std::string real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result = real;
  std::free(real);
  return result;
}

int as_unprivileged_user(void (*body)(const std::string&), const std::string& argument) {
  constexpr uid_t nobody = 65534;
  const pid_t child = ::fork();
  if (child == 0) {
    // Groups go before the user id: after setuid the process may no longer change them.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
      ::_exit(100);
    }
    body(argument);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Status 100 is kept for a failed drop of privileges, so body must not exit with it.
  return WIFEXITED(status) && WEXITSTATUS(status) != 100 ? WEXITSTATUS(status) : -1;
}
