// Messages of the data section, kept to a readable number.
#include "tabconv/capped_messages.h"

#include <algorithm>
#include <cstdarg>

#include "texttable/console.h"

void CappedMessages::add(const char* format, ...) {
  if (p_count++ >= cap) return;
  char line[512];
  std::va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // Every text in a message is shortened first, so a line fits.
  if (length > 0) {
    p_text.append(line, static_cast<std::size_t>(length) < sizeof line ? length : sizeof line - 1);
  }
  p_ends.push_back(p_text.size());
}

void CappedMessages::take(CappedMessages* later, std::uint64_t count) {
  const std::size_t kept = p_ends.size();
  const std::size_t taken = static_cast<std::size_t>(
      std::min({cap - kept, static_cast<std::uint64_t>(later->p_ends.size()), count}));
  if (taken > 0) {
    const std::size_t base = p_text.size();
    p_text.append(later->p_text, 0, later->p_ends[taken - 1]);
    for (std::size_t i = 0; i < taken; ++i) p_ends.push_back(base + later->p_ends[i]);
  }
  p_count += count;
  later->clear();
}

void CappedMessages::clear() {
  p_text.clear();
  p_ends.clear();
  p_count = 0;
}

void CappedMessages::print(std::FILE* console) const {
  std::fputs(p_text.c_str(), console);
  if (p_count > cap) say(console, p_rest_format, p_count - cap);
}
