// A dump's text written to a regular file in large writes at aligned
// offsets, from the blocks it was formatted in.
#include "tabdump/large_writes.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

int LargeWrites::descriptor(std::FILE* out, std::FILE* console) {
  const int fd = out != nullptr ? ::fileno(out) : -1;
  struct stat status = {};
  if (!OutputRoom::in_place(fd) || ::fstat(fd, &status) != 0) return -1;
  const int console_fd = console != nullptr ? ::fileno(console) : -1;
  struct stat console_status = {};
  const bool shared = console_fd >= 0 && ::fstat(console_fd, &console_status) == 0 &&
                      console_status.st_dev == status.st_dev && console_status.st_ino == status.st_ino;
  return shared ? -1 : fd;
}

std::size_t LargeWrites::alignment() const {
  std::size_t bytes = least_write_bytes;
  while (bytes < write_bytes && 16 * bytes <= p_written) bytes *= 2;
  return bytes;
}

// Text is held until the next multiple of the alignment past where it
// begins; all of it before that multiple is written then.
bool LargeWrites::take(std::string* block, std::size_t size) {
  if (p_failed || size == 0) return !p_failed;
  if (!p_offset_known) {
    // What out holds goes first.
    const off_t at = std::fflush(p_out) == 0 ? ::lseek(p_fd, 0, SEEK_CUR) : -1;
    p_offset = at >= 0 ? static_cast<std::size_t>(at) : 0;
    p_offset_known = true;
  }
  if (!copy_to_last(*block, size)) hold(block, size);
  p_held_bytes += size;
  const std::size_t end = p_offset + p_held_bytes;
  const std::size_t aligned = end - end % alignment();
  return aligned <= p_offset || write_front(aligned - p_offset);
}

// A short text goes into the room after the last block held, when that
// has it, so that many short texts (an entry between messages) make few
// blocks.
bool LargeWrites::copy_to_last(const std::string& block, std::size_t size) {
  if (size >= least_write_bytes || p_held.empty()) return false;
  s_held& last = p_held.back();
  if (last.text.size() - last.end < size) return false;
  std::memcpy(&last.text[last.end], block.data(), size);
  last.end += size;
  return true;
}

// A short text is copied to a spare of room for many; a block taken
// without a spare in store is given room as large as its own, so that the
// next text put there need not grow it step by step.
void LargeWrites::hold(std::string* block, std::size_t size) {
  s_held held;
  if (!p_spares.empty()) {
    held.text = std::move(p_spares.back());
    p_spares.pop_back();
  } else if (size >= least_write_bytes) {
    held.text.reserve(block->size());
  }
  if (size < least_write_bytes) {
    if (held.text.size() < least_write_bytes) held.text.resize(least_write_bytes);
    std::memcpy(&held.text[0], block->data(), size);
  } else {
    held.text.swap(*block);
  }
  held.end = size;
  p_held.push_back(std::move(held));
}

bool LargeWrites::flush() {
  p_offset_known = false;
  return p_failed || p_held_bytes == 0 ? !p_failed : write_front(p_held_bytes);
}

// The space of the next size bytes is set aside where they will land, once
// more asked of the file (an output shared with the console moves on when a
// message is written there).
bool LargeWrites::write_front(std::size_t size) {
  const off_t at = ::lseek(p_fd, 0, SEEK_CUR);
  if (at >= 0) p_offset = static_cast<std::size_t>(at);
  if (at < 0) {
    p_room.give_up();
  } else {
    p_room.move_to(p_offset);
    p_room.ask_to(p_offset + size);
  }
  const bool written = write_all(size);
  drop_written();
  return written;
}

// Writes size bytes from the front of the held text; on a failure drops
// all of it.
bool LargeWrites::write_all(std::size_t size) {
  constexpr std::size_t max_parts = 16;
  while (size > 0) {
    iovec parts[max_parts];
    std::size_t nb_part = 0;
    std::size_t asked = 0;
    for (std::size_t i = 0; i < p_held.size() && nb_part < max_parts && asked < size; ++i) {
      const std::size_t length = std::min(p_held[i].end - p_held[i].begin, size - asked);
      if (length == 0) continue;
      parts[nb_part++] = {p_held[i].text.data() + p_held[i].begin, length};
      asked += length;
    }
    ssize_t put = ::writev(p_fd, parts, static_cast<int>(nb_part));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      p_failed = true;
      for (s_held& held : p_held) held.begin = held.end;
      p_held_bytes = 0;
      return false;
    }
    size -= static_cast<std::size_t>(put);
    p_written += static_cast<std::size_t>(put);
    p_held_bytes -= static_cast<std::size_t>(put);
    p_offset += static_cast<std::size_t>(put);
    for (std::size_t i = 0; put > 0; ++i) {
      const std::size_t length = std::min(p_held[i].end - p_held[i].begin, static_cast<std::size_t>(put));
      p_held[i].begin += length;
      put -= static_cast<ssize_t>(length);
    }
  }
  return true;
}

// Blocks written whole become spares.
void LargeWrites::drop_written() {
  std::size_t nb_written = 0;
  while (nb_written < p_held.size() && p_held[nb_written].begin == p_held[nb_written].end) {
    p_spares.push_back(std::move(p_held[nb_written].text));
    ++nb_written;
  }
  p_held.erase(p_held.begin(), p_held.begin() + static_cast<std::ptrdiff_t>(nb_written));
}
