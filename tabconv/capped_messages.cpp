// Messages of the data section, kept to a readable number.
#include "tabconv/capped_messages.h"

#include <cstdarg>

#include "texttable/console.h"

void CappedMessages::add(const char* format, ...) {
  if (p_count++ >= cap) return;
  char line[512];
  std::va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) return;
  // Every text in a message is shortened first, so a line fits.
  p_text.append(line, static_cast<std::size_t>(length) < sizeof line ? length : sizeof line - 1);
}

void CappedMessages::print(std::FILE* console) const {
  std::fputs(p_text.c_str(), console);
  if (p_count > cap) say(console, p_rest_format, p_count - cap);
}
