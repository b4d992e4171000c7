// Input streams for the readers' tests: text in a temporary file, and text
// whose reads fail at a chosen byte.
#ifndef TABTOOLS_TESTS_SUPPORT_TEXT_STREAMS_H_
#define TABTOOLS_TESTS_SUPPORT_TEXT_STREAMS_H_

#include <cstddef>
#include <cstdio>
#include <string>

// A temporary file holding text, open for reading at its start; nullptr
// when none could be made. The caller closes it.
std::FILE* stream_of(const std::string& text);

// What is left to read of stream.
std::string rest_of(std::FILE* stream);

// Text whose reads give its bytes up to fail_at and then fail with EIO.
class FailingText {
 public:
  FailingText(const std::string& text, std::size_t fail_at)
      : p_text(text), p_fail_at(fail_at < text.size() ? fail_at : text.size()) {}
  FailingText(const FailingText&) = delete;
  FailingText& operator=(const FailingText&) = delete;

  // An unbuffered stream over the text, so that each read of its reader
  // meets the failure as it asks; nullptr when none could be made. It must
  // be closed before this object goes.
  std::FILE* open();

 private:
  static ssize_t read(void* cookie, char* buffer, std::size_t size);

  std::string p_text;
  std::size_t p_at = 0;
  std::size_t p_fail_at;
};

#endif  // TABTOOLS_TESTS_SUPPORT_TEXT_STREAMS_H_
