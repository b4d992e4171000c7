// The data section of a text table: one record per data line.
#include "tabconv/data_pass.h"

#include <cstdint>

#include "common/pipeline.h"
#include "tabconv/chunk_pass.h"
#include "tabconv/line_check.h"
#include "tabconv/line_pass.h"
#include "texttable/console.h"
#include "texttable/header_reader.h"

namespace {

namespace msg {
constexpr char debug_data_end[] = "\n";
}  // namespace msg

}  // namespace

// The first line goes line by line, so that a table without data lines
// reads no chunk; the rest in chunks where they may, else line by line.
bool DataPass::run(LineReader* input, SafeFile* output) {
  if (!p_conversion.prepare() || !p_out.start(p_conversion.schema(), output, most_records(*input))) {
    // Short of a failed write, the conversion's own memory was not to be had.
    if (!p_out.write_failed()) input->fail_for_memory();
    return false;
  }
  LinePass lines(p_conversion, &p_out, input, p_options.debug ? p_console : nullptr);
  if (lines.first() && lines.convert() && !run_chunks(input) && lines.next()) lines.run();
  return finish(*input);
}

// Returns false, having read nothing, where the chunks may not or cannot
// go: the caller goes on line by line.
bool DataPass::run_chunks(LineReader* input) {
  if (p_options.debug || p_options.chunk_bytes == 0 || p_conversion.schema().entry_size == 0) {
    return false;
  }
  // The process's rule reads the machine's load: only where it is asked.
  const std::size_t workers = p_options.workers ? *p_options.workers : pipeline_workers();
  // With no worker to share them, chunks are only copies of the lines.
  if (!p_options.workers && workers == 0) return false;
  Pipeline pipeline(workers);
  ChunkPass chunks(p_conversion, &p_out, input, p_options.chunk_bytes, p_options.warnings);
  return chunks.run(&pipeline);
}

// Each line left gives at most a record, and takes at least a byte.
std::uint64_t DataPass::most_records(const LineReader& input) const {
  std::uint64_t left = 0;
  if (!input.bytes_left(&left)) return UINT64_MAX;
  const std::uint64_t entry_size = p_conversion.schema().entry_size;
  return left > UINT64_MAX / (entry_size + 1) ? UINT64_MAX : left * entry_size;
}

bool DataPass::finish(const LineReader& input) {
  if (p_options.debug) say(p_console, msg::debug_data_end);
  s_line_messages& messages = p_out.messages();
  if (p_options.warnings.check && !p_out.write_failed() && !input.failed()) {
    warn_table_end(p_out.end_line_seen(), p_out.count(), &messages.warnings);
  }
  // In a log of both streams, the warnings follow what the console got so far.
  std::fflush(p_console);
  messages.warnings.print(p_options.warnings.stream);
  if (p_out.write_failed()) return false;
  messages.short_lines.print(p_console);
  // A NUL byte that ended the input is named after the short lines, too.
  if (messages.short_lines.count() != 0) {
    lines_failed(input, p_console);
    return false;
  }
  return p_out.flush() && !lines_failed(input, p_console);
}
