// The system's reason for a failed call, said beside a program's own message.
#ifndef TABTOOLS_COMMON_SYSTEM_REASON_H_
#define TABTOOLS_COMMON_SYSTEM_REASON_H_

#include <cstdio>

// Prints "<program>: <path>: <reason>\n" on stream, the reason being the
// system's text for error (an errno value); prints nothing for 0, so that a
// failure the system gave no reason for adds no line.
void say_reason(std::FILE* stream, const char* program, const char* path, int error);

#endif  // TABTOOLS_COMMON_SYSTEM_REASON_H_
