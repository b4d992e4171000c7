// Where a dump goes: its text, buffered, and the messages between it.
#ifndef TABTOOLS_TABDUMP_DUMP_OUTPUT_H_
#define TABTOOLS_TABDUMP_DUMP_OUTPUT_H_

#include <cstddef>
#include <cstdio>
#include <string>

#include "common/safe_file.h"

// Collects the dump's text in a block written to out as it fills; messages
// go to console, another stream, at once. Every message marks the run as
// failed; a note does not.
class DumpOutput {
 public:
  DumpOutput(std::FILE* out, std::FILE* console) : p_out(out), p_console(console) {}
  // The dump goes to file, which finish() completes only when the run
  // succeeded and aborts otherwise; it also renames it into place unless
  // the caller does that later (publish false).
  DumpOutput(SafeFile* file, std::FILE* console, bool publish = true)
      : p_out(nullptr), p_file(file), p_console(console), p_publish(publish) {}
  // A buffer only, whose text another output takes with put_part().
  DumpOutput() : p_out(nullptr), p_console(nullptr) {}
  DumpOutput(const DumpOutput&) = delete;
  DumpOutput& operator=(const DumpOutput&) = delete;

  void put(const char* text) { p_block += text; }
  void put(const std::string& text) { p_block += text; }
  void put(const char* text, std::size_t size) { p_block.append(text, size); }
  void put(char c) { p_block += c; }
  void put_number(long long value);
  // Moves the text of a buffer-only output behind this one's: written
  // straight from the part's buffer where this output writes.
  void put_part(DumpOutput* part);
  // The block itself, for appending to it in place.
  std::string* block() { return &p_block; }
  // Writes the block once it is large; call after each entry.
  void settle() {
    if (p_block.size() >= block_bytes) write_block();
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
  void write_block();
  void write_text(const std::string& text);

  std::FILE* p_out;
  SafeFile* p_file = nullptr;
  std::FILE* p_console;
  bool p_publish = true;
  std::string p_block;
  bool p_failed = false;
  bool p_write_failed = false;
};

#endif  // TABTOOLS_TABDUMP_DUMP_OUTPUT_H_
