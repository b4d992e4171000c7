// Printing the converter's messages to the stream that carries them.
#ifndef TABTOOLS_TEXTTABLE_CONSOLE_H_
#define TABTOOLS_TEXTTABLE_CONSOLE_H_

#include <cstdio>

// printf to console; a failed write shows when the caller flushes it.
[[gnu::format(printf, 2, 3)]] void say(std::FILE* console, const char* format, ...);

#endif  // TABTOOLS_TEXTTABLE_CONSOLE_H_
