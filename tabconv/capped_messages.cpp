// Messages of the data section, kept to a readable number.
#include "tabconv/capped_messages.h"

#include <algorithm>
#include <cinttypes>

#include "texttable/console.h"

namespace {

constexpr char more_warnings[] = "tabconv: %s: %" PRIu64 " more warnings (-warn shows every one)\n";
// Live warnings go out in blocks of about this size: one write each.
constexpr std::size_t live_bytes = 1 << 16;
constexpr std::size_t line_bytes = 512;

}  // namespace

void CappedMessages::warnings(const s_warning_setup& setup, bool live) {
  p_setup = &setup;
  p_kept = setup.shown;
  p_live = live && setup.shown == all;
}

void CappedMessages::append(const char* prefix, std::size_t prefix_length, const char* format,
                            std::va_list args) {
  if (p_count++ >= p_kept) return;
  char line[line_bytes];
  const int length = std::vsnprintf(line, sizeof line, format, args);
  p_text.append(prefix, prefix_length);
  // Every text in a message is shortened first, so a line fits.
  if (length > 0) {
    p_text.append(line, static_cast<std::size_t>(length) < sizeof line ? length : sizeof line - 1);
  }
  p_ends.push_back(p_text.size());
  if (p_live && p_text.size() >= live_bytes) print_live();
}

void CappedMessages::add(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  append("", 0, format, args);
  va_end(args);
}

void CappedMessages::warn(std::uint64_t line, std::size_t column, const char* format, ...) {
  char prefix[line_bytes];
  const char* file = p_setup != nullptr ? p_setup->file : "";
  int length = 0;
  if (line == 0) {
    length = std::snprintf(prefix, sizeof prefix, "tabconv: %s: warning: ", file);
  } else if (column == 0) {
    length = std::snprintf(prefix, sizeof prefix, "%s:%" PRIu64 ": warning: ", file, line);
  } else {
    length = std::snprintf(prefix, sizeof prefix, "%s:%" PRIu64 ":%zu: warning: ", file, line,
                           column);
  }
  const std::size_t kept = std::min(static_cast<std::size_t>(length > 0 ? length : 0),
                                    sizeof prefix - 1);
  std::va_list args;
  va_start(args, format);
  append(prefix, kept, format, args);
  va_end(args);
}

void CappedMessages::take(CappedMessages* later, std::uint64_t count) {
  const std::uint64_t kept = p_ends.size() + p_printed;
  const std::size_t taken = static_cast<std::size_t>(
      std::min({p_kept - std::min(kept, p_kept), static_cast<std::uint64_t>(later->p_ends.size()),
                count}));
  if (taken > 0) {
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
