// Messages of the data section, kept to a readable number.
#include "tabconv/capped_messages.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstring>

#include "texttable/console.h"

namespace {

constexpr char more_warnings[] = "tabconv: %s: %" PRIu64 " more warnings (-warn shows every one)\n";
// Live warnings go out in blocks of about this size: one write each.
constexpr std::size_t live_bytes = 1 << 16;
constexpr std::size_t line_bytes = 512;
// Room made at the first line kept, for about this many lines of about this
// size: grown a line at a time, the texts would cost more allocations than
// lines on a table with a warning on every line.
constexpr std::uint64_t first_lines = 32;
constexpr std::size_t first_line_bytes = 96;

template <typename t_number>
void append_number(std::string* text, t_number value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  text->append(digits, end.ptr);
}

// vsnprintf's result for the conversions the messages use (%s, %d, %u, %zu
// and PRIu64's), without its cost: a table may give a warning on every
// line. Returns false, having appended nothing, for any other conversion.
bool append_format(std::string* text, const char* format, std::va_list args) {
  const std::size_t start = text->size();
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      const char* next = std::strchr(p, '%');
      const std::size_t length = next == nullptr ? std::strlen(p) : static_cast<std::size_t>(next - p);
      text->append(p, length);
      p += length - 1;
      continue;
    }
    ++p;
    if (*p == 's') {
      text->append(va_arg(args, const char*));
    } else if (*p == 'd') {
      append_number(text, va_arg(args, int));
    } else if (*p == 'u') {
      append_number(text, va_arg(args, unsigned));
    } else if (p[0] == 'z' && p[1] == 'u') {
      append_number(text, va_arg(args, std::size_t));
      ++p;
    } else if (std::strncmp(p, PRIu64, sizeof PRIu64 - 1) == 0) {
      append_number(text, va_arg(args, std::uint64_t));
      p += sizeof PRIu64 - 2;
    } else {
      text->resize(start);
      return false;
    }
  }
  return true;
}

}  // namespace

void CappedMessages::warnings(const s_warning_setup& setup, bool live) {
  p_setup = &setup;
  p_file_prefix = std::string(setup.file) + ":";
  p_kept = setup.shown;
  p_live = live && setup.shown == all;
}

void CappedMessages::make_room() {
  if (p_ends.capacity() != 0) return;
  const std::size_t lines = static_cast<std::size_t>(std::min(p_kept, first_lines));
  p_ends.reserve(lines);
  p_text.reserve(lines * first_line_bytes);
}

// The line's text goes after what p_text holds already (its prefix, if any).
void CappedMessages::append(const char* format, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  if (!append_format(&p_text, format, copy)) {
    char line[line_bytes];
    const int length = std::vsnprintf(line, sizeof line, format, args);
    // Every text in a message is shortened first, so a line fits.
    if (length > 0) {
      p_text.append(line, static_cast<std::size_t>(length) < sizeof line ? length : sizeof line - 1);
    }
  }
  va_end(copy);
  p_ends.push_back(p_text.size());
  if (p_live && p_text.size() >= live_bytes) print_live();
}

void CappedMessages::add(const char* format, ...) {
  if (p_count++ >= p_kept) return;
  make_room();
  std::va_list args;
  va_start(args, format);
  append(format, args);
  va_end(args);
}

void CappedMessages::warn(std::uint64_t line, std::size_t column, const char* format, ...) {
  if (p_count++ >= p_kept) return;
  make_room();
  if (line == 0) {
    p_text += "tabconv: ";
    p_text += p_setup != nullptr ? p_setup->file : "";
    p_text += ": ";
  } else {
    p_text += p_file_prefix;
    append_number(&p_text, line);
    if (column != 0) {
      p_text += ':';
      append_number(&p_text, column);
    }
    p_text += ": ";
  }
  p_text += "warning: ";
  std::va_list args;
  va_start(args, format);
  append(format, args);
  va_end(args);
}

void CappedMessages::take(CappedMessages* later, std::uint64_t count) {
  const std::uint64_t kept = p_ends.size() + p_printed;
  const std::size_t taken = static_cast<std::size_t>(
      std::min({p_kept - std::min(kept, p_kept), static_cast<std::uint64_t>(later->p_ends.size()),
                count}));
  if (taken > 0) {
    make_room();
    const std::size_t base = p_text.size();
    p_text.append(later->p_text, 0, later->p_ends[taken - 1]);
    for (std::size_t i = 0; i < taken; ++i) p_ends.push_back(base + later->p_ends[i]);
  }
  p_count += count;
  later->clear();
  if (p_live && p_text.size() >= live_bytes) print_live();
}

void CappedMessages::clear() {
  p_text.clear();
  p_ends.clear();
  p_count = 0;
  p_printed = 0;
}

void CappedMessages::print_live() {
  std::fwrite(p_text.data(), 1, p_text.size(), p_setup->stream);
  p_printed += p_ends.size();
  p_text.clear();
  p_ends.clear();
}

void CappedMessages::print(std::FILE* console) {
  std::fwrite(p_text.data(), 1, p_text.size(), console);
  if (p_count <= p_kept || p_kept == 0) return;
  if (p_setup != nullptr) {
    say(console, more_warnings, p_setup->file, p_count - p_kept);
  } else {
    say(console, p_rest_format, p_count - p_kept);
  }
}
