// Buffered dump text, and messages that keep their place in it.
#include "tabdump/dump_output.h"

#include <charconv>
#include <cstdarg>

void DumpOutput::put_number(long long value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  p_block.append(digits, static_cast<std::size_t>(end.ptr - digits));
}

void DumpOutput::write_text(const std::string& text) {
  const bool written = p_file != nullptr
                           ? p_file->write(text.data(), text.size())
                           : std::fwrite(text.data(), 1, text.size(), p_out) == text.size();
  if (!written) p_write_failed = true;
}

void DumpOutput::write_block() {
  if (p_block.empty() || (p_out == nullptr && p_file == nullptr)) return;
  write_text(p_block);
  p_block.clear();
}

void DumpOutput::put_part(DumpOutput* part) {
  if (p_out == nullptr && p_file == nullptr) {
    p_block += part->p_block;
  } else {
    write_block();
    if (!part->p_block.empty()) write_text(part->p_block);
  }
  part->p_block.clear();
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
