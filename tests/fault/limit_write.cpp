// limit_write BYTES PROGRAM [ARG...]: runs PROGRAM with the file-size limit
// set to BYTES bytes and SIGXFSZ ignored, so that a write past the limit
// fails with EFBIG instead of killing the program.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("Syntax : limit_write BYTES PROGRAM [ARG...]\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long long bytes = std::strtoull(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::printf("limit_write: not a byte count: %s\n", argv[1]);
    return 2;
  }
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  // An ignored signal stays ignored across exec.
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
    std::perror("limit_write");
    return 2;
  }
  execvp(argv[2], argv + 2);
  std::perror("limit_write: exec");
  return 2;
}
