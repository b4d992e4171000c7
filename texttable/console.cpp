// Printing the converter's messages to the stream that carries them.
#include "texttable/console.h"

#include <cstdarg>

void say(std::FILE* console, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(console, format, args);
  va_end(args);
}
