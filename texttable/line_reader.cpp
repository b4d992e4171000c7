// Reading a text table line by line, each line whole.
#include "texttable/line_reader.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t read_block_bytes = 1 << 16;
constexpr std::size_t read_page_bytes = 4096;

// The bytes after stream's position: a regular file's by its size, a
// memory stream's (no descriptor) by seeking to its end and back.
bool stream_left(std::FILE* stream, std::uint64_t* bytes) {
  const off_t at = ::ftello(stream);
  if (at < 0) return false;
  off_t end = 0;
  const int fd = ::fileno(stream);
  if (fd >= 0) {
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    end = status.st_size;
  } else {
    if (::fseeko(stream, 0, SEEK_END) != 0) return false;
    end = ::ftello(stream);
    if (::fseeko(stream, at, SEEK_SET) != 0 || end < 0) return false;
  }
  *bytes = end > at ? static_cast<std::uint64_t>(end - at) : 0;
  return true;
}

}  // namespace

LineReader::LineReader(char* text, std::size_t size, std::uint64_t lines_before)
    : p_stream(nullptr),
      p_buffer(text),
      p_capacity(size),
      p_end(size),
      p_nul_at(no_nul),
      p_line(p_empty),
      p_line_number(lines_before),
      p_at_end(true),
      p_owns_buffer(false) {
  find_nul(0);
}

LineReader::~LineReader() {
  if (p_owns_buffer) std::free(p_buffer);
}

bool LineReader::hand_over(const char** rest, std::size_t* size) {
  restore_byte();
  *rest = p_buffer + p_begin;
  *size = p_end - p_begin;
  p_begin = p_end;
  p_scanned = p_end;
  p_nul_at = no_nul;
  p_line = p_empty;
  p_length = 0;
  const bool at_end = p_at_end;
  p_at_end = true;
  return at_end;
}

void LineReader::ahead(const char** begin, const char** end) {
  restore_byte();
  *begin = p_buffer + p_begin;
  *end = p_buffer + (p_nul_at < p_end ? p_nul_at : p_end);
}

void LineReader::skip(std::size_t bytes, std::uint64_t lines) {
  p_begin += bytes;
  p_scanned = p_begin;
  p_line_number += lines;
  p_line = p_empty;
  p_length = 0;
}

void LineReader::fail(std::uint64_t nul_line) {
  p_failed = true;
  p_nul_line = nul_line;
}

void LineReader::fail_for_memory() {
  p_failed = true;
  p_out_of_memory = true;
}

bool LineReader::next() {
  p_line = p_empty;
  p_length = 0;
  if (p_restore && find_after_borrowed()) return true;
  restore_byte();
  while (!p_failed) {
    if (p_scanned < p_end) {
      const void* feed = std::memchr(p_buffer + p_scanned, '\n', p_end - p_scanned);
      if (feed != nullptr) return cut_line(static_cast<const char*>(feed) - p_buffer + 1);
      p_scanned = p_end;
    }
    // A NUL byte in the line not yet ended is named now: the rest of a line
    // of NUL bytes (/dev/zero through a pipe) would never come.
    if (p_nul_at != no_nul) return cut_line(p_nul_at + 1);
    if (p_at_end) {
      if (p_begin == p_end) return false;
      return cut_line(p_end);
    }
    if (!refill()) p_failed = true;
  }
  return false;
}

// The line after a borrowed terminator, found before the byte is given
// back: a search that read it straight after the store would wait for the
// store. Returns true with the line cut. Returns false with the byte in
// place when the bytes read hold no line feed (all searched then), or when
// the line holds a NUL byte (failed() then).
bool LineReader::find_after_borrowed() {
  const std::size_t at = p_restore_at;
  const void* feed = nullptr;
  if (at < p_end) {
    feed = p_restore_byte == '\n' ? p_buffer + at
                                  : std::memchr(p_buffer + at + 1, '\n', p_end - at - 1);
  }
  restore_byte();
  if (feed == nullptr) {
    p_scanned = p_end;
    return false;
  }
  return cut_line(static_cast<const char*>(feed) - p_buffer + 1);
}

bool LineReader::bytes_left(std::uint64_t* bytes) const {
  std::uint64_t in_stream = 0;
  if (p_stream != nullptr && !p_at_end && !stream_left(p_stream, &in_stream)) return false;
  *bytes = p_end - p_begin + in_stream;
  return true;
}

// A block, or for a stream that tells its size, its bytes and one more, so
// that the first read already meets the end: a small table takes a small
// buffer.
std::size_t LineReader::first_capacity() const {
  std::uint64_t left = 0;
  if (p_stream == nullptr || !stream_left(p_stream, &left) || left >= read_block_bytes) {
    return read_block_bytes;
  }
  return static_cast<std::size_t>(left) + 1;
}

bool LineReader::refill() {
  if (p_begin > 0) {
    std::memmove(p_buffer, p_buffer + p_begin, p_end - p_begin);
    p_end -= p_begin;
    p_scanned -= p_begin;
    if (p_nul_at != no_nul) p_nul_at -= p_begin;
    p_begin = 0;
  }
  if (p_end == p_capacity && !grow()) return false;
  // Whole pages go straight from the stream's file into the buffer; a part
  // of one would go through the stream's own buffer, in a read of its own.
  std::size_t room = p_capacity - p_end;
  if (room >= read_page_bytes) room -= room % read_page_bytes;
  const std::size_t got = std::fread(p_buffer + p_end, 1, room, p_stream);
  p_end += got;
  // Words read past the bytes read see zeros, never undefined bytes; the
  // rest of the buffer is never looked at, so a short input zeroes no block.
  std::memset(p_buffer + p_end, 0, 1 + line_slack);
  find_nul(p_end - got);
  if (got == 0) {
    if (std::ferror(p_stream)) return false;
    p_at_end = true;
  }
  return true;
}

bool LineReader::grow() {
  const std::size_t capacity = p_capacity == 0 ? first_capacity() : p_capacity * 2;
  if (capacity < p_capacity || capacity == std::numeric_limits<std::size_t>::max()) return false;
  void* buffer = std::realloc(p_buffer, capacity + 1 + line_slack);
  if (buffer == nullptr) {
    p_out_of_memory = true;
    return false;
  }
  p_buffer = static_cast<char*>(buffer);
  p_capacity = capacity;
  return true;
}

// One search per block read: lines then need no search of their own.
void LineReader::find_nul(std::size_t from) {
  if (p_nul_at != no_nul) return;
  const void* nul = std::memchr(p_buffer + from, '\0', p_end - from);
  if (nul != nullptr) p_nul_at = static_cast<const char*>(nul) - p_buffer;
}

// The line is p_begin up to stop. Its terminator either replaces the line
// feed moved over a dropped carriage return, or borrows the byte after the
// line, which restore_byte() gives back before the buffer is touched again.
// Returns false, handing out nothing, when the line holds a NUL byte.
bool LineReader::cut_line(std::size_t stop) {
  if (p_nul_at < stop) {
    p_failed = true;
    p_nul_line = p_line_number + 1;
    return false;
  }
  char* line = p_buffer + p_begin;
  std::size_t length = stop - p_begin;
  // A byte order mark is no part of the first line, as editors show it.
  if (p_line_number == 0 && length >= 3 && std::memcmp(line, "\xEF\xBB\xBF", 3) == 0) {
    line += 3;
    length -= 3;
  }
  if (length >= 2 && line[length - 1] == '\n' && line[length - 2] == '\r') {
    line[length - 2] = '\n';
    line[length - 1] = '\0';
    p_length = length - 1;
  } else {
    p_restore = true;
    p_restore_at = stop;
    p_restore_byte = p_buffer[stop];
    p_buffer[stop] = '\0';
    p_length = length;
  }
  p_begin = stop;
  p_scanned = stop;
  p_line = line;
  ++p_line_number;
  return true;
}

void LineReader::restore_byte() {
  if (!p_restore) return;
  p_buffer[p_restore_at] = p_restore_byte;
  p_restore = false;
}
