// The data section of a text table: one record per data line.
#ifndef TABTOOLS_TABCONV_DATA_PASS_H_
#define TABTOOLS_TABCONV_DATA_PASS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "common/safe_file.h"
#include "tabconv/capped_messages.h"
#include "tabconv/data_output.h"
#include "tabconv/line_conversion.h"
#include "texttable/line_reader.h"
#include "texttable/schema.h"

// How the data section is converted.
struct s_data_options {
  bool debug = false;  // echo each line's values
  // Whether to warn about every value not stored as written and every line
  // partly ignored or moved, and where the warnings go.
  s_warning_setup warnings;
  // Without debug, and unless this is 0, the lines after the first are read
  // in chunks of about this many bytes and converted on several threads.
  std::size_t chunk_bytes = 0;
  // Worker threads for the chunks; unset, the process's rule, and line by
  // line where it gives none. 0 converts the chunks on the calling thread.
  std::optional<std::size_t> workers;
};

// Converts the data lines of a text table whose header sections schema
// holds, line by line or in chunks: records and messages come out the same
// either way. Records go out in large blocks. Warnings go to their own
// stream in line order; short lines are printed on the console after the
// data section (and its debug echo); each list is capped.
class DataPass {
 public:
  // schema must outlive the pass; console receives the debug echo and the
  // messages of the data section.
  DataPass(const s_schema& schema, const s_data_options& options, std::FILE* console)
      : p_options(options), p_console(console), p_conversion(schema, options.warnings.check) {
    p_out.messages().warnings.warnings(p_options.warnings, true);
  }
  DataPass(const DataPass&) = delete;
  DataPass& operator=(const DataPass&) = delete;

  // Writes the table file header and the records of input's data section
  // to output, up to the end line or the end of the input. Returns false
  // after short data lines (each named on console), a read failure or a
  // write failure (write_failed() then), or when memory ran out (marked on
  // input).
  bool run(LineReader* input, SafeFile* output);

  std::uint64_t entry_count() const { return p_out.count(); }
  bool write_failed() const { return p_out.write_failed(); }
  std::uint64_t warning_count() const { return p_out.messages().warnings.count(); }

 private:
  bool run_chunks(LineReader* input);
  std::uint64_t most_records(const LineReader& input) const;
  bool finish(const LineReader& input);

  const s_data_options p_options;
  std::FILE* const p_console;
  LineConversion p_conversion;
  DataOutput p_out;
};

#endif  // TABTOOLS_TABCONV_DATA_PASS_H_
