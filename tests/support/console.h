// What a run prints, collected in a temporary stream.
#ifndef TABTOOLS_TESTS_SUPPORT_CONSOLE_H_
#define TABTOOLS_TESTS_SUPPORT_CONSOLE_H_

#include <cstdio>
#include <string>

class Console {
 public:
  Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console();
  std::FILE* stream() const { return p_stream; }
  std::string text() const;

 private:
  std::FILE* p_stream;
};

#endif  // TABTOOLS_TESTS_SUPPORT_CONSOLE_H_
