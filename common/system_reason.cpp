// The system's reason for a failed call, said beside a program's own message.
#include "common/system_reason.h"

#include <cerrno>
#include <cstring>

// Works only from the error value passed in, never from errno itself, so a caller can save errno
// before other calls change it.
void say_reason(std::FILE* stream, const char* program, const char* path, int error) {
  if (error == 0) return;
  std::fprintf(stream, "%s: %s: %s\n", program, path, std::strerror(error));
}

// EMFILE is the process's own descriptor limit, ENFILE the whole system's.
bool is_resource_error(int error) { return error == ENOMEM || error == EMFILE || error == ENFILE; }

void say_out_of_memory(std::FILE* stream, const char* path, const char* format) {
  if (path == nullptr) {
    std::fputs("Out of memory\n", stream);
  } else {
    std::fprintf(stream, format, path);
  }
}

bool said_out_of_memory(std::FILE* stream, const char* path, int error, const char* format) {
  // Narrower than is_resource_error: EMFILE gives false here, leaving the message to the caller.
  if (error != ENOMEM) return false;
  say_out_of_memory(stream, path, format);
  return true;
}
