// The data lines read in chunks and converted on the pipeline's workers.
#ifndef TABTOOLS_TABCONV_CHUNK_PASS_H_
#define TABTOOLS_TABCONV_CHUNK_PASS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/pipeline.h"
#include "tabconv/data_output.h"
#include "tabconv/line_conversion.h"
#include "texttable/chunk_reader.h"
#include "texttable/line_reader.h"

// The lines after the input's current one, read in chunks of about
// chunk_bytes and converted through conversion, each chunk into a lane of
// its own; out takes their records and messages in the order of the lines,
// so they come out as line by line all the same. conversion, out and input
// must outlive the pass.
class ChunkPass : private PipelineJobs {
 public:
  // Each chunk's warnings are collected in the form warnings gives, which
  // must outlive the pass too.
  ChunkPass(const LineConversion& conversion, DataOutput* out, LineReader* input,
            std::size_t chunk_bytes, const s_warning_setup& warnings)
      : p_conversion(conversion), p_out(out), p_input(input), p_warnings(warnings),
        p_chunk_bytes(chunk_bytes), p_text_bytes(chunk_bytes) {}
  ChunkPass(const ChunkPass&) = delete;
  ChunkPass& operator=(const ChunkPass&) = delete;

  // Converts the rest of the data section through pipeline. Returns false,
  // having read nothing, when memory for the chunks was not to be had: the
  // caller goes on line by line. Otherwise the data section is done: a
  // read failure, a NUL byte or memory running out is marked on the input,
  // a failed write on out.
  bool run(Pipeline* pipeline);

 private:
  // Chunks read ahead, being converted or waiting to be written.
  static constexpr std::size_t chunk_slots = 8;

  // One chunk of lines, from being read until its records are written.
  struct s_chunk {
    s_text_chunk text;
    std::optional<LineReader> lines;
    std::unique_ptr<unsigned char[]> records;  // chunk_bytes, then one record and its slack
    // With warn, the count of the lane's warnings after each record's line.
    std::unique_ptr<std::uint64_t[]> marks;
    s_lane lane = {};
    s_line_messages messages;
    bool pending = false;  // the current line waits for room
    bool ended = false;    // the end line was reached
  };

  void fit_to_input();
  bool reserve();
  e_produced produce(std::size_t slot) override;
  bool convert(std::size_t slot) override;
  e_consumed consume(std::size_t slot) override;
  e_consumed after_lines(const s_chunk& chunk);
  void stop_in_records(s_chunk* chunk, std::size_t taken);

  const LineConversion& p_conversion;
  DataOutput* const p_out;
  LineReader* const p_input;
  const s_warning_setup& p_warnings;
  // The records of a round of a chunk's lines, and the text of a chunk: no
  // more than the input can give.
  std::size_t p_chunk_bytes;
  std::size_t p_text_bytes;
  std::size_t p_slots = chunk_slots;  // of them in use
  // Takes the input over at the first chunk.
  std::optional<ChunkReader> p_reader;
  s_chunk p_chunks[chunk_slots];
  bool p_ended = false;  // a chunk ended the data section
};

#endif  // TABTOOLS_TABCONV_CHUNK_PASS_H_
