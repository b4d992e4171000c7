// Where tabdiff's data goes: standard output, in large checked writes.
#ifndef TABTOOLS_TABDIFF_DIFF_OUTPUT_H_
#define TABTOOLS_TABDIFF_DIFF_OUTPUT_H_

#include <cstddef>
#include <cstdio>
#include <string>

// Collects text and writes it to its stream whenever a block has filled.
// A write that fails is remembered; later text is dropped.
class DiffOutput {
 public:
  explicit DiffOutput(std::FILE* stream) : p_stream(stream) {}
  DiffOutput(const DiffOutput&) = delete;
  DiffOutput& operator=(const DiffOutput&) = delete;

  std::string* text() { return &p_text; }
  // Call after each line: writes the text once a block has filled.
  void settle() {
    if (p_text.size() >= block_bytes) write_text();
  }
  // Writes the rest and flushes. Returns false when any write failed.
  bool finish();
  int error() const { return p_error; }

 private:
  static constexpr std::size_t block_bytes = 1 << 16;
  void write_text();

  std::FILE* p_stream;
  std::string p_text;
  bool p_failed = false;
  int p_error = 0;  // errno of the failed write
};

#endif  // TABTOOLS_TABDIFF_DIFF_OUTPUT_H_
