// The system's reason for a failed call, said beside a program's own message.
#ifndef TABTOOLS_COMMON_SYSTEM_REASON_H_
#define TABTOOLS_COMMON_SYSTEM_REASON_H_

#include <cstdio>

// Prints "<program>: <path>: <reason>\n" on stream, the reason being the
// system's text for error (an errno value); prints nothing for 0, so that a
// failure the system gave no reason for adds no line.
void say_reason(std::FILE* stream, const char* program, const char* path, int error);

// Whether error (an errno value) says the process ran out of memory or of
// file descriptors: no fault of the file being read.
bool is_resource_error(int error);

// The message for a file that could not be read whole for lack of memory,
// with one %s for its name.
constexpr char out_of_memory_reading[] = "Out of memory reading %s\n";

// The same for a file being written.
constexpr char out_of_memory_writing[] = "Out of memory writing %s\n";

// Prints format (one of the two above) for path on stream; "Out of
// memory\n" when path is nullptr (nothing known to be read then).
void say_out_of_memory(std::FILE* stream, const char* path,
                       const char* format = out_of_memory_reading);

// For a file that could not be opened, read or written with error (an
// errno value): when error is ENOMEM, prints format for path on stream and
// returns true; otherwise prints nothing and returns false, and the
// caller's own message follows.
bool said_out_of_memory(std::FILE* stream, const char* path, int error,
                        const char* format = out_of_memory_reading);

#endif  // TABTOOLS_COMMON_SYSTEM_REASON_H_
