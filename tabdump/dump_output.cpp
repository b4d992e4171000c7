// Buffered dump text, and messages that keep their place in it.
#include "tabdump/dump_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdarg>

void DumpOutput::put_number(long long value) {
  constexpr std::size_t number_bytes = 24;
  char* const at = room(number_bytes);
  claim(std::to_chars(at, at + number_bytes, value).ptr);
}

// At least doubled, so that appending stays linear.
void DumpOutput::grow(std::size_t size) {
  std::size_t grown = 2 * p_block.size();
  if (grown < p_used + size) grown = p_used + size;
  p_block.resize(grown);
}

// A file system that reserves space page by page as text is written, and
// that writes a file emptied by its opener back in full as it is closed,
// does neither for space set aside beforehand: on a regular file each write
// first sets aside its own range (past the end, the file's size unchanged),
// so that all of the dump's text is covered. Appending, the offset does not
// tell where a write lands, so that is left alone.
int DumpOutput::room_descriptor(std::FILE* out) {
  const int fd = out != nullptr ? ::fileno(out) : -1;
  struct stat status = {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) == 0 ? fd : -1;
}

// Once it fails (a file system without it, no space), writes go on without.
void DumpOutput::set_aside(std::size_t size) {
  if (p_room_fd < 0) return;
  const off_t at = std::fflush(p_out) == 0 ? ::lseek(p_room_fd, 0, SEEK_CUR) : -1;
  if (at < 0 || ::fallocate(p_room_fd, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(size)) != 0) {
    p_room_fd = -1;
  }
}

void DumpOutput::write_text(const char* text, std::size_t size) {
  if (p_file == nullptr) set_aside(size);
  const bool written = p_file != nullptr ? p_file->write(text, size)
                                         : std::fwrite(text, 1, size, p_out) == size;
  if (!written) p_write_failed = true;
}

void DumpOutput::write_block() {
  if (p_used == 0 || (p_out == nullptr && p_file == nullptr)) return;
  write_text(p_block.data(), p_used);
  p_used = 0;
}

void DumpOutput::put_part(DumpOutput* part) {
  if (p_out == nullptr && p_file == nullptr) {
    put(part->p_block.data(), part->p_used);
  } else {
    write_block();
    if (part->p_used > 0) write_text(part->p_block.data(), part->p_used);
  }
  part->p_used = 0;
}

void DumpOutput::message(const char* format, ...) {
  p_failed = true;
  // The text before it goes first, so that on a terminal it shows above.
  write_block();
  std::va_list args;
  va_start(args, format);
  std::vfprintf(p_console, format, args);
  va_end(args);
}

void DumpOutput::note(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(p_console, format, args);
  va_end(args);
}

bool DumpOutput::finish() {
  write_block();
  if (p_file != nullptr) {
    if (p_failed || p_write_failed) {
      p_file->abort();
    } else if (!(p_publish ? p_file->commit() : p_file->complete())) {
      p_write_failed = true;
    }
  } else if (std::fflush(p_out) != 0 || std::ferror(p_out)) {
    p_write_failed = true;
  }
  if (std::fflush(p_console) != 0 || std::ferror(p_console)) p_write_failed = true;
  return !p_failed && !p_write_failed;
}
