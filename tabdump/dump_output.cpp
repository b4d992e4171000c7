// Buffered dump text, and messages that keep their place in it.
#include "tabdump/dump_output.h"

#include <charconv>
#include <cstdarg>
#include <cstdint>

void DumpOutput::put_number(long long value) {
  constexpr std::size_t number_bytes = 24;
  char* const at = room(number_bytes);
  claim(std::to_chars(at, at + number_bytes, value).ptr);
}

// At least doubled, so that appending stays linear, and to all the room
// already had at once.
void DumpOutput::grow(std::size_t size) {
  std::size_t grown = 2 * p_block.size();
  if (grown < p_used + size) grown = p_used + size;
  if (grown < p_block.capacity()) grown = p_block.capacity();
  p_block.resize(grown);
}

void DumpOutput::write_text(const char* text, std::size_t size) {
  reserve(size);
  const bool written = p_file != nullptr ? p_file->write(text, size)
                                         : std::fwrite(text, 1, size, p_out) == size;
  if (!written) p_write_failed = true;
}

// A dump writes most of its bytes through this once (about 40% of the
// kernel's time for them went to choosing blocks page by page), so its
// file's room is asked for ahead (see OutputRoom).
void DumpOutput::find_reserve() {
  p_reserve_known = true;
  // Large writes set their own room aside.
  if (p_large.active()) return;
  p_room = OutputRoom::of(p_file != nullptr ? p_file->descriptor() : ::fileno(p_out));
  // A temporary file is written from its start; a stream may hold bytes
  // not yet at the offset, so that the room asked for lies below its end.
  if (p_file != nullptr) p_room.move_to(p_file->position());
  p_written = p_room.reserved();
}

// Room for the size bytes about to be written, asked for when they are
// many: a few bytes take no call.
void DumpOutput::reserve(std::size_t size) {
  if (!p_reserve_known) find_reserve();
  p_written += size;
  constexpr std::size_t few_bytes = 1 << 14;
  if (size >= few_bytes) p_room.ask_to(p_written);
}

void DumpOutput::expect(std::size_t size) {
  if (!p_reserve_known) find_reserve();
  p_room.ask_to(p_written + p_used + size);
}

// The first size bytes of *block go out: taken whole by the large writes,
// or written.
void DumpOutput::send(std::string* block, std::size_t size) {
  if (p_large.active()) {
    if (!p_large.take(block, size)) p_write_failed = true;
  } else if (size > 0) {
    write_text(block->data(), size);
  }
}

void DumpOutput::write_block() {
  if (p_used == 0 || (p_out == nullptr && p_file == nullptr)) return;
  send(&p_block, p_used);
  p_used = 0;
}

void DumpOutput::put_part(DumpOutput* part) {
  if (p_out == nullptr && p_file == nullptr) {
    put(part->p_block.data(), part->p_used);
  } else {
    write_block();
    send(&part->p_block, part->p_used);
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
  if (!p_large.flush()) p_write_failed = true;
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
