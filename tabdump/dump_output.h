// Where a dump goes: its text, buffered, and the messages between it.
#ifndef TABTOOLS_TABDUMP_DUMP_OUTPUT_H_
#define TABTOOLS_TABDUMP_DUMP_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/output_room.h"
#include "common/safe_file.h"
#include "tabdump/large_writes.h"

// Collects the dump's text in a block written to out as it fills; messages
// go to console, another stream, at once. Every message marks the run as
// failed; a note does not.
class DumpOutput {
 public:
  DumpOutput(std::FILE* out, std::FILE* console)
      : p_out(out), p_console(console), p_large(out, LargeWrites::descriptor(out, console)) {}
  // The dump goes to file, which finish() completes only when the run
  // succeeded and aborts otherwise; it also renames it into place unless
  // the caller does that later (publish false).
  DumpOutput(SafeFile* file, std::FILE* console, bool publish = true)
      : p_out(nullptr), p_file(file), p_console(console), p_publish(publish) {}
  // A buffer only, whose text another output takes with put_part().
  DumpOutput() : p_out(nullptr), p_console(nullptr) {}
  DumpOutput(const DumpOutput&) = delete;
  DumpOutput& operator=(const DumpOutput&) = delete;

  void put(const char* text) { put(text, std::strlen(text)); }
  void put(const std::string& text) { put(text.data(), text.size()); }
  void put(const char* text, std::size_t size) {
    std::memcpy(room(size), text, size);
    p_used += size;
  }
  void put(char c) {
    *room(1) = c;
    ++p_used;
  }
  void put_number(long long value);
  // Moves the text of a buffer-only output behind this one's: written
  // straight from the part's buffer where this output writes.
  void put_part(DumpOutput* part);
  // Takes the text of part, a buffer-only output, and gives it this one's
  // room instead (this one, buffer-only too, holds no text): a part's text
  // kept for later without a copy, its slot writing on into room already
  // grown.
  void take_text(DumpOutput* part) {
    // As much room as the part had, so that it grows in one step.
    if (p_block.capacity() < part->p_block.size()) p_block.reserve(part->p_block.size());
    p_block.swap(part->p_block);
    p_used = part->p_used;
    part->p_used = 0;
  }
  // Room for size more bytes behind the text, to be written in place and
  // then taken in with claim(their end). The block keeps the room it has
  // grown to, so that text written again and again is not cleared first.
  char* room(std::size_t size) {
    if (p_block.size() - p_used < size) grow(size);
    return &p_block[p_used];
  }
  void claim(const char* end) { p_used = static_cast<std::size_t>(end - p_block.data()); }
  // The text's bytes so far, for a buffer-only output.
  std::size_t size() const { return p_used; }
  // Announces that the text held so far and size more bytes are written
  // next, before anything else is: their room on the device is asked for
  // in one call (see reserve()).
  void expect(std::size_t size);
  // Writes the block once it is large; call after each entry.
  void settle() {
    if (p_used >= block_bytes) write_block();
  }

  [[gnu::format(printf, 2, 3)]] void message(const char* format, ...);
  [[gnu::format(printf, 2, 3)]] void note(const char* format, ...);

  // Writes what is left and flushes out and console (completes or aborts
  // file). Returns false when a write failed or a message was given.
  bool finish();
  bool failed() const { return p_failed; }
  bool write_failed() const { return p_write_failed; }

 private:
  static constexpr std::size_t block_bytes = 1 << 16;
  void grow(std::size_t size);
  void send(std::string* block, std::size_t size);
  void write_block();
  void write_text(const char* text, std::size_t size);
  void find_reserve();
  void reserve(std::size_t size);

  std::FILE* p_out;
  SafeFile* p_file = nullptr;
  std::FILE* p_console;
  bool p_publish = true;
  // How the text goes to p_out when that is a regular file.
  LargeWrites p_large{nullptr, -1};
  // The text is the first p_used bytes of p_block; the rest is room.
  std::string p_block;
  std::size_t p_used = 0;
  bool p_failed = false;
  bool p_write_failed = false;
  // A regular file's blocks for text about to be written are asked for
  // ahead (reserve()), once it is known whether it takes them; the bytes
  // passed on for writing, from the file's offset on.
  OutputRoom p_room;
  bool p_reserve_known = false;
  std::uint64_t p_written = 0;
};

#endif  // TABTOOLS_TABDUMP_DUMP_OUTPUT_H_
