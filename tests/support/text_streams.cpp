// Input streams for the readers' tests.
#include "text_streams.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Supplies stdio streams from a temporary file or from memory through a callback that fails at a
// set byte, and drains a stream to a string.
std::FILE* stream_of(const std::string& text) {
  std::FILE* stream = std::tmpfile();
  if (stream == nullptr) return nullptr;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
      std::fseek(stream, 0, SEEK_SET) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

std::string rest_of(std::FILE* stream) {
  std::string rest;
  char block[4096];
  // A read error ends the loop just as the end of the file does; ferror tells them apart.
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, stream)) > 0) rest.append(block, got);
  return rest;
}

std::FILE* FailingText::open() {
  cookie_io_functions_t functions{read, nullptr, nullptr, nullptr};
  std::FILE* stream = fopencookie(this, "r", functions);
  if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

ssize_t FailingText::read(void* cookie, char* buffer, std::size_t size) {
  FailingText* source = static_cast<FailingText*>(cookie);
  // With p_fail_at 4, a first call for 6 bytes gives 4 and the next fails; even at the text's end
  // the reader meets EIO, not end of file.
  if (source->p_at >= source->p_fail_at) {
    errno = EIO;
    return -1;
  }
  const std::size_t given = std::min(size, source->p_fail_at - source->p_at);
  std::memcpy(buffer, source->p_text.data() + source->p_at, given);
  source->p_at += given;
  return static_cast<ssize_t>(given);
}
