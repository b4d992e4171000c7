// tabdiff's messages, each on a line of its own after the program's name.
#include "tabdiff/messages.h"

#include <cstdarg>

void say(std::FILE* console, const char* format, ...) {
  std::fputs("tabdiff: ", console);
  std::va_list args;
  va_start(args, format);
  std::vfprintf(console, format, args);
  va_end(args);
}
