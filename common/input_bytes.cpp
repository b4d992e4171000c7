// Reading an input whole into memory, a pipe moved into a memory file.
#include "common/input_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr std::size_t copy_block_bytes = 1 << 16;
// A pipe read with a larger buffer than its usual 64 KiB takes fewer turns
// between its writer and us; the system may refuse, and then nothing changes.
constexpr int pipe_buffer_bytes = 1 << 20;
constexpr std::size_t splice_bytes = 1 << 20;

// Moves the input into fd: splice() where the system can, else through a
// buffer.
bool copy_all(int from, int to) {
  ::fcntl(from, F_SETPIPE_SZ, pipe_buffer_bytes);
  for (;;) {
    const ssize_t moved = ::splice(from, nullptr, to, nullptr, splice_bytes, SPLICE_F_MOVE);
    if (moved == 0) return true;
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) break;
  }
  if (errno != EINVAL) return false;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[copy_block_bytes]);
  if (block == nullptr) {
    errno = ENOMEM;
    return false;
  }
  for (;;) {
    const ssize_t got = ::read(from, block.get(), copy_block_bytes);
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    for (ssize_t at = 0; at < got;) {
      const ssize_t put = ::write(to, block.get() + at, static_cast<std::size_t>(got - at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      at += put;
    }
  }
}

}  // namespace

InputBytes::~InputBytes() {
  release();
  if (p_fd >= 0) ::close(p_fd);
}

bool InputBytes::read(const char* path, e_input_check* why, e_mapping mapping) {
  const bool standard_input = std::strcmp(path, "-") == 0;
  const int fd = standard_input ? 0 : ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  *why = check_input(fd);
  if (*why != e_input_check::ok) {
    if (!standard_input) ::close(fd);
    return false;
  }
  struct stat status = {};
  if (::fstat(fd, &status) != 0) {
    if (!standard_input) ::close(fd);
    return false;
  }
  p_null_device = S_ISCHR(status.st_mode) && is_null_device(fd);
  p_in_place = S_ISREG(status.st_mode) && !standard_input;
  if (p_in_place) {
    p_fd = fd;
  } else if (!copy_to_memory_file(fd)) {
    return false;
  }
  return map(mapping);
}

// A memory file takes what a pipe gives; the pipe is then done with.
bool InputBytes::copy_to_memory_file(int fd) {
  p_fd = ::memfd_create("input", MFD_CLOEXEC);
  const bool copied = p_fd >= 0 && copy_all(fd, p_fd);
  const int error = errno == ENOSPC ? ENOMEM : errno;
  if (fd != 0) ::close(fd);
  errno = error;
  return copied;
}

bool InputBytes::map(e_mapping mapping) {
  struct stat status = {};
  if (::fstat(p_fd, &status) != 0) return false;
  p_size = static_cast<std::size_t>(status.st_size);
  if (p_size == 0) return true;
  // Mapped in one go for a reader of every byte (the kind test walks every
  // entry): faults page by page would cost more than the walk.
  const int populate = mapping == e_mapping::whole ? MAP_POPULATE : 0;
  void* mapped = ::mmap(nullptr, p_size, PROT_READ, MAP_PRIVATE | populate, p_fd, 0);
  if (mapped == MAP_FAILED) {
    p_size = 0;
    return false;
  }
  p_data = static_cast<const std::uint8_t*>(mapped);
  return true;
}

void InputBytes::release() {
  if (p_data != nullptr) ::munmap(const_cast<std::uint8_t*>(p_data), p_size);
  p_data = nullptr;
  p_size = 0;
}

std::string InputBytes::reopen_path() const { return "/proc/self/fd/" + std::to_string(p_fd); }
