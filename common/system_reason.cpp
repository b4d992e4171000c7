// The system's reason for a failed call, said beside a program's own message.
#include "common/system_reason.h"

#include <cstring>

void say_reason(std::FILE* stream, const char* program, const char* path, int error) {
  if (error == 0) return;
  std::fprintf(stream, "%s: %s: %s\n", program, path, std::strerror(error));
}
