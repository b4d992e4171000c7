// A console stream for tests.
#include "console.h"

#include "store_checks.h"

Console::Console() : p_stream(std::tmpfile()) {
  if (p_stream == nullptr) fuzz_fail("cannot create a console stream");
}

Console::~Console() {
  if (p_stream != nullptr) std::fclose(p_stream);
}

std::string Console::text() const {
  // Flushing makes pending output readable. Reading to the end leaves the position there, so later
  // prints append and another call returns the whole text again.
  std::fflush(p_stream);
  std::rewind(p_stream);
  std::string text;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, p_stream)) > 0) text.append(chunk, got);
  return text;
}
