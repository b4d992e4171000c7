// Room for an output file's text asked for ahead of the writes.
#include "common/output_room.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Tracks how far room is reserved and extends it with fallocate as a writer announces its next
// end. The of() factories find the starting offset, or give an inactive object; ask_to() then
// reserves only the gap. A p_fd of -1 marks inactivity, whether from the start or after a refusal.
OutputRoom::OutputRoom(int fd, std::uint64_t offset) : p_reserved(offset) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  rlimit limit;
  if (fd < 0 || ::getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  p_fd = fd;
  p_limit = limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : limit.rlim_cur;
#else
  (void)fd;
#endif
}

bool OutputRoom::in_place(int fd) {
  struct stat status = {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) == 0;
}

OutputRoom OutputRoom::of(int fd) {
  if (!in_place(fd)) return OutputRoom();
  const off_t offset = ::lseek(fd, 0, SEEK_CUR);
  return offset >= 0 ? OutputRoom(fd, static_cast<std::uint64_t>(offset)) : OutputRoom();
}

OutputRoom OutputRoom::of(std::FILE* out) {
  const int fd = out != nullptr ? ::fileno(out) : -1;
  if (!in_place(fd)) return OutputRoom();
  // Unlike lseek on fd, ftello counts the bytes still in the stdio buffer.
  const off_t offset = ::ftello(out);
  return offset >= 0 ? OutputRoom(fd, static_cast<std::uint64_t>(offset)) : OutputRoom();
}

bool OutputRoom::ask_to(std::uint64_t end) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  if (p_fd < 0) return false;
  if (end <= p_reserved) return true;
  // With 4096 reserved and end 10000, 5904 bytes are asked for from 4096 on; a refusal leaves
  // p_reserved as it was.
  if (end > p_limit || ::fallocate(p_fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(p_reserved),
                                   static_cast<off_t>(end - p_reserved)) != 0) {
    p_fd = -1;
    return false;
  }
  p_reserved = end;
  return true;
#else
  (void)end;
  return false;
#endif
}
