// Reading an input whole into memory: a file mapped where it is, a pipe
// read into memory that grows as it fills.
#include "common/input_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "common/mapping_guard.h"

namespace {

constexpr std::size_t copy_block_bytes = 1 << 16;
// A pipe read with a larger buffer than its usual 64 KiB takes fewer turns
// between its writer and us; the system may refuse, and then nothing changes.
constexpr int pipe_buffer_bytes = 1 << 20;
constexpr std::size_t splice_bytes = 1 << 20;
// The first room for a pipe's bytes, as far as the address space allows:
// room never touched costs no memory, and a room that must grow is moved
// (by the page tables alone), which costs it its huge pages. Each growth
// doubles it.
constexpr std::size_t first_room_bytes = std::size_t{1} << 28;
constexpr std::size_t least_room_bytes = std::size_t{1} << 21;

bool write_all(int to, const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t at = 0; at < size;) {
    const ssize_t put = ::write(to, bytes + at, size - at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += static_cast<std::size_t>(put);
  }
  return true;
}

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
    if (!write_all(to, block.get(), static_cast<std::size_t>(got))) return false;
  }
}

// Asks for huge pages; a refusal leaves ordinary pages.
void advise_huge_pages(void* memory, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  ::madvise(memory, size, MADV_HUGEPAGE);
#else
  static_cast<void>(memory);
  static_cast<void>(size);
#endif
}

// Room for size bytes, backed by huge pages where the system has them: a
// pipe's bytes are written once, and faults of 2 MiB cost far less than
// 512 of 4 KiB. nullptr when it cannot be had.
std::uint8_t* map_room(std::size_t size) {
  void* room = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return nullptr;
  advise_huge_pages(room, size);
  return static_cast<std::uint8_t*>(room);
}

}  // namespace

InputBytes::~InputBytes() {
  release();
  if (p_fd >= 0) ::close(p_fd);
}

// Bytes read into memory of their own cannot be cut short.
bool InputBytes::cut_short() const {
  return p_memory == nullptr && p_data != nullptr && mapping_cut_short(p_data);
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
    return map(mapping);
  }
  if (mapping == e_mapping::whole) return read_to_memory(fd);
  return copy_to_memory_file(fd) && map(mapping);
}

// Large reads straight into the bytes' own memory: no second copy, no
// file to map. The pipe is then done with.
bool InputBytes::read_to_memory(int fd) {
  ::fcntl(fd, F_SETPIPE_SZ, pipe_buffer_bytes);
  bool read_all = false;
  for (;;) {
    if (p_size == p_room && !grow_room()) break;
    const ssize_t got = ::read(fd, p_memory + p_size, p_room - p_size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      read_all = got == 0;
      break;
    }
    p_size += static_cast<std::size_t>(got);
  }
  const int error = errno;
  if (fd != 0) ::close(fd);
  errno = error;
  if (!read_all) {
    release();
    return false;
  }
  p_data = p_memory;
  return true;
}

// The first room, or the room doubled; false, errno ENOMEM, when it cannot
// be had.
bool InputBytes::grow_room() {
  if (p_memory == nullptr) {
    for (std::size_t room = first_room_bytes; p_memory == nullptr && room >= least_room_bytes; room /= 2) {
      p_memory = map_room(room);
      p_room = p_memory != nullptr ? room : 0;
    }
  } else if (p_room * 2 > p_room) {
    void* grown = ::mremap(p_memory, p_room, p_room * 2, MREMAP_MAYMOVE);
    if (grown != MAP_FAILED) {
      p_memory = static_cast<std::uint8_t*>(grown);
      p_room *= 2;
      advise_huge_pages(p_memory, p_room);
      return true;
    }
  }
  if (p_size < p_room) return true;
  errno = ENOMEM;
  return false;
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
  // Bytes that a truncation could take away are read only under a watch;
  // a program reads a few inputs at once, so one is always free.
  if (mapped != MAP_FAILED && !guard_mapping(mapped, p_size)) {
    ::munmap(mapped, p_size);
    mapped = MAP_FAILED;
    errno = ENOMEM;
  }
  if (mapped == MAP_FAILED) {
    p_size = 0;
    return false;
  }
  p_data = static_cast<const std::uint8_t*>(mapped);
  return true;
}

void InputBytes::release() {
  if (p_memory != nullptr) {
    ::munmap(p_memory, p_room);
  } else if (p_data != nullptr) {
    unguard_mapping(p_data);
    ::munmap(const_cast<std::uint8_t*>(p_data), p_size);
  }
  p_memory = nullptr;
  p_room = 0;
  p_data = nullptr;
  p_size = 0;
}

std::string InputBytes::reopen_path() const {
  // Bytes read into memory get a memory file at the first call, for a
  // reader that must open them.
  if (p_fd < 0 && p_data != nullptr) {
    p_fd = ::memfd_create("input", MFD_CLOEXEC);
    if (p_fd >= 0 && !write_all(p_fd, p_data, p_size)) {
      ::close(p_fd);
      p_fd = -1;
    }
  }
  return "/proc/self/fd/" + std::to_string(p_fd);
}
