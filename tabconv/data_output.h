// What the data section gives, in the order of its lines: the records,
// written to the table file in blocks, their count and the lines' messages.
#ifndef TABTOOLS_TABCONV_DATA_OUTPUT_H_
#define TABTOOLS_TABCONV_DATA_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/safe_file.h"
#include "tabconv/line_conversion.h"
#include "texttable/line_reader.h"
#include "texttable/schema.h"

class DataOutput {
 public:
  DataOutput() = default;
  DataOutput(const DataOutput&) = delete;
  DataOutput& operator=(const DataOutput&) = delete;

  // Writes the table file header of schema to output. most_records bounds
  // the records' bytes, so that a small table takes a small block. Returns
  // false when memory for the block ran out, or the write failed
  // (write_failed()).
  bool start(const s_schema& schema, SafeFile* output, std::uint64_t most_records);

  // The lane of the lines converted one by one from lines: its records go
  // straight into the block, its messages are these.
  s_lane* lane(const LineReader* lines) {
    p_lane.lines = lines;
    return &p_lane;
  }
  // After a line of the lane: writes the block once it is full. Returns
  // false after a failed write.
  bool flush_full() { return p_lane.used < p_block_bytes || flush(); }
  // After flush_full(): the records the lane may take before the block is
  // full again; 0 after a failed write.
  std::size_t records_to_full() {
    if (!flush_full()) return 0;
    return (p_block_bytes - p_lane.used + p_entry_size - 1) / p_entry_size;
  }
  // Writes what the block holds. Returns false after a failed write.
  bool flush();
  // Whole records converted elsewhere. They go out in the blocks the lane
  // would have written, so that a failing write stops both at the same
  // record. Returns false after a failed write; *taken is then the bytes of
  // records up to the end of its block.
  bool put(const unsigned char* records, std::size_t size, std::size_t* taken);
  // Adds the records put, once their lines are done.
  void add_count(std::uint64_t records) { p_lane.count += records; }

  s_line_messages& messages() { return p_messages; }
  const s_line_messages& messages() const { return p_messages; }
  std::uint64_t count() const { return p_lane.count; }
  bool write_failed() const { return p_write_failed; }
  // The data section ended at its end line, not at the input's end.
  void end_line(bool seen) { p_end_line_seen = seen; }
  bool end_line_seen() const { return p_end_line_seen; }

 private:
  // Smaller blocks cost the file system measurably more per byte.
  static constexpr std::size_t block_bytes = 1 << 18;

  SafeFile* p_output = nullptr;
  std::size_t p_entry_size = 0;
  std::size_t p_block_bytes = block_bytes;  // or fewer, for a small table
  // p_block_bytes, then room for one record and its slack.
  std::unique_ptr<unsigned char[]> p_block;
  s_line_messages p_messages;
  s_lane p_lane = {nullptr, nullptr, 0, 0, &p_messages.warnings, &p_messages.short_lines};
  bool p_write_failed = false;
  bool p_end_line_seen = false;
};

#endif  // TABTOOLS_TABCONV_DATA_OUTPUT_H_
