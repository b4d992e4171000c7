// The data section of a text table: one record per data line.
#ifndef TABTOOLS_TABCONV_DATA_PASS_H_
#define TABTOOLS_TABCONV_DATA_PASS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/safe_file.h"
#include "texttable/constant_matcher.h"
#include "texttable/line_reader.h"
#include "texttable/schema.h"

// Converts the data lines of a text table whose header sections schema
// holds. Each value is read once, in place: the number, then what follows
// it up to its separator, and the name search only when the text holds
// more than a plain number. Records go out in large blocks.
class DataPass {
 public:
  // schema must outlive the pass; console receives the debug echo and the
  // messages of the data section.
  DataPass(const s_schema& schema, bool debug, std::FILE* console);
  DataPass(const DataPass&) = delete;
  DataPass& operator=(const DataPass&) = delete;

  // Writes the table file header and the records of input's data section
  // to output, up to the end line or the end of the input. Returns false
  // after a short data line (named on console), a read failure or a write
  // failure (write_failed() then), or when memory ran out.
  bool run(LineReader* input, SafeFile* output);

  std::uint64_t entry_count() const { return p_entry_count; }
  bool write_failed() const { return p_write_failed; }

 private:
  static constexpr std::size_t block_bytes = 1 << 16;

  enum class e_kind : unsigned char { integer, real, text };
  // What converting a field needs, looked up once.
  struct s_slot {
    e_kind kind;
    std::uint32_t size;   // a STRING's declared length
    std::uint32_t width;  // bytes in the record
  };

  bool prepare();
  bool write_header();
  bool flush();
  bool convert_line(char* line, std::size_t length);
  void echo_values(char* line) const;
  std::uint32_t substitute(e_kind kind, const char* text, const char* end,
                           std::uint32_t bits) const;

  const s_schema& p_schema;
  const bool p_debug;
  std::FILE* const p_console;
  SafeFile* p_output = nullptr;
  s_slot p_slot[max_fields] = {};
  ConstantMatcher p_matcher;
  // Each constant's bits in an integer field and in a FLOAT field.
  std::uint32_t p_constant_integer[max_strings] = {};
  std::uint32_t p_constant_float[max_strings] = {};
  std::uint64_t p_entry_count = 0;
  int p_nb_value = 0;
  bool p_write_failed = false;
  std::size_t p_block_used = 0;
  // Four bytes of slack: a number is put as four bytes whatever its width.
  unsigned char p_block[block_bytes + max_entry_bytes + 4];
};

#endif  // TABTOOLS_TABCONV_DATA_PASS_H_
