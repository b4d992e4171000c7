// A file cut short while a program reads it, linked into test copies of
// the programs: fread, read and pread are replaced by ones that, once the
// program's K-th call on the file named has returned, cut that file to a
// given size, as another program might cut it.
//
// Settings, read at the first call:
//   TABTOOLS_CUT_PATH=PATH   the file to cut
//   TABTOOLS_CUT_AFTER=K     after the K-th read of it (1 for the first)
//   TABTOOLS_CUT_SIZE=N      its size after the cut
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct s_cut {
  const char* path = nullptr;
  long after = 0;
  off_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
  long nb_read = 0;
};

s_cut& settings() {
  static s_cut cut = [] {
    s_cut found;
    const char* path = std::getenv("TABTOOLS_CUT_PATH");
    const char* after = std::getenv("TABTOOLS_CUT_AFTER");
    const char* size = std::getenv("TABTOOLS_CUT_SIZE");
    struct stat status = {};
    if (path == nullptr || after == nullptr || size == nullptr || ::stat(path, &status) != 0) return found;
    found.path = path;
    found.after = std::atol(after);
    found.size = static_cast<off_t>(std::atoll(size));
    found.device = status.st_dev;
    found.inode = status.st_ino;
    return found;
  }();
  return cut;
}

// Counts a read of fd, and cuts the file after the one asked for.
void after_read(int fd) {
  s_cut& cut = settings();
  struct stat status = {};
  if (cut.path == nullptr || ::fstat(fd, &status) != 0 || status.st_dev != cut.device ||
      status.st_ino != cut.inode) {
    return;
  }
  if (++cut.nb_read == cut.after && ::truncate(cut.path, cut.size) != 0) std::perror("cut_on_read");
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

std::size_t fread(void* target, std::size_t size, std::size_t count, std::FILE* stream) {
  static const auto real = next<std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*)>("fread");
  const std::size_t got = real(target, size, count, stream);
  after_read(::fileno(stream));
  return got;
}

ssize_t read(int fd, void* target, std::size_t size) {
  static const auto real = next<ssize_t (*)(int, void*, std::size_t)>("read");
  const ssize_t got = real(fd, target, size);
  after_read(fd);
  return got;
}

ssize_t pread(int fd, void* target, std::size_t size, off_t offset) {
  static const auto real = next<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
  const ssize_t got = real(fd, target, size, offset);
  after_read(fd);
  return got;
}

ssize_t pread64(int fd, void* target, std::size_t size, off_t offset) {
  static const auto real = next<ssize_t (*)(int, void*, std::size_t, off_t)>("pread64");
  const ssize_t got = real(fd, target, size, offset);
  after_read(fd);
  return got;
}

}  // extern "C"
