// The data section of a text table: one record per data line.
#ifndef TABTOOLS_TABCONV_DATA_PASS_H_
#define TABTOOLS_TABCONV_DATA_PASS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "common/safe_file.h"
#include "tabconv/capped_messages.h"
#include "tabconv/ordered_work.h"
#include "texttable/chunk_reader.h"
#include "texttable/constant_matcher.h"
#include "texttable/line_reader.h"
#include "texttable/schema.h"

// Converts the data lines of a text table whose header sections schema
// holds. Each value is read once, in place: the number, then what follows
// it up to its separator, and the name search only when the text holds
// more than a plain number. Records go out in large blocks.
//
// Unless warnings.check is false, every value that is not stored as
// written, every line whose text is partly ignored or moved, and a table
// that may be cut or too large gets a warning on warnings.stream, in line
// order. Short lines are printed on console after the data section (and
// its debug echo); each list is capped.
//
// Without debug, and unless chunk_bytes is 0, the lines after the first are
// read in chunks of about chunk_bytes and converted on several threads;
// records and messages come out as line by line all the same.
class DataPass : private OrderedJobs {
 public:
  // schema must outlive the pass; console receives the debug echo and the
  // messages of the data section.
  DataPass(const s_schema& schema, bool debug, const s_warning_setup& warnings,
           std::FILE* console, std::size_t chunk_bytes);
  DataPass(const DataPass&) = delete;
  DataPass& operator=(const DataPass&) = delete;

  // Writes the table file header and the records of input's data section
  // to output, up to the end line or the end of the input. Returns false
  // after short data lines (each named on console), a read failure or a
  // write failure (write_failed() then), or when memory ran out.
  bool run(LineReader* input, SafeFile* output);

  std::uint64_t entry_count() const { return p_lane.count; }
  bool write_failed() const { return p_write_failed; }
  std::uint64_t warning_count() const { return p_warnings.count(); }

 private:
  // Smaller blocks cost the file system measurably more per byte.
  static constexpr std::size_t block_bytes = 1 << 18;
  // A value is put a word at a time, up to seven bytes past its own.
  static constexpr std::size_t record_slack = 8;
  // Chunks read ahead, being converted or waiting to be written.
  static constexpr std::size_t chunk_slots = 8;

  enum class e_kind : unsigned char { integer, real, text };
  // What converting a field needs, looked up once.
  struct s_slot {
    e_kind kind;
    std::uint32_t size;   // a STRING's declared length
    std::uint32_t width;  // bytes in the record
  };
  // A value of a number field as the converter read it.
  struct s_number {
    std::int64_t integer;  // before clamping
    std::uint32_t bits;    // as stored, before any constant
    bool plain;            // a plain number with nothing but white space after it
    bool digits;           // an integer field's text had digits
  };

  // Where converted lines go: one lane per thread.
  struct s_lane {
    const LineReader* lines;  // the current line's number
    unsigned char* records;   // the next record goes at records + used
    std::size_t used;
    std::uint64_t count;  // records converted
    int nb_value;         // values found on the last short line
    CappedMessages* warnings;
    CappedMessages* short_lines;
  };
  // One chunk of lines, from being read until its records are written.
  struct s_chunk {
    s_chunk();
    s_text_chunk text;
    std::optional<LineReader> lines;
    std::unique_ptr<unsigned char[]> records;  // chunk_bytes, then one record and record_slack
    // With warn, the count of lane.warnings after each record's line.
    std::unique_ptr<std::uint64_t[]> marks;
    s_lane lane = {};
    CappedMessages warnings;
    CappedMessages short_lines;
    bool pending = false;  // the current line waits for room
    bool ended = false;    // the end line was reached
  };

  bool prepare();
  bool write_header();
  bool flush();
  void convert_data_line(s_lane* lane);
  template <bool warn>
  bool convert_line(char* line, std::size_t length, s_lane* lane);
  void echo_values(char* line) const;
  int substitute(e_kind kind, const char* text, const char* end, std::uint32_t* bits) const;
  void check_line_start(const char* line, s_lane* lane) const;
  void check_extra_values(const char* p, s_lane* lane) const;
  void check_string(int field, const char* text, const char* end, s_lane* lane) const;
  void check_number(int field, const char* text, const char* end, const s_number& number,
                    int constant, std::uint32_t bits, s_lane* lane) const;
  void warn_value(int field, const char* text, const char* end, std::uint32_t bits,
                  s_lane* lane) const;
  void warn_constant(int field, const char* text, const char* end, int constant,
                     std::uint32_t bits, s_lane* lane) const;

  bool run_chunks(LineReader* input);
  bool produce(std::size_t slot) override;
  void convert(std::size_t slot) override;
  void convert_chunk_lines(s_chunk* chunk);
  bool consume(std::size_t slot) override;
  bool write_records(const unsigned char* records, std::size_t size, std::size_t* taken);

  const s_schema& p_schema;
  const bool p_debug;
  const bool p_warn;
  std::FILE* const p_console;
  const s_warning_setup p_setup;
  SafeFile* p_output = nullptr;
  s_slot p_slot[max_fields] = {};
  ConstantMatcher p_matcher;
  // Each constant's bits in an integer field and in a FLOAT field, and the
  // field types (bit per type code) that store its text as written.
  std::uint32_t p_constant_integer[max_strings] = {};
  std::uint32_t p_constant_float[max_strings] = {};
  std::uint8_t p_constant_as_written[max_strings] = {};
  bool p_write_failed = false;
  CappedMessages p_warnings;
  CappedMessages p_short_lines;
  // block_bytes, then room for one record and record_slack.
  std::unique_ptr<unsigned char[]> p_block;
  // The lines read one by one; its records go to p_block.
  s_lane p_lane = {nullptr, nullptr, 0, 0, 0, &p_warnings, &p_short_lines};
  const std::size_t p_chunk_bytes;
  LineReader* p_input = nullptr;
  std::optional<ChunkReader> p_reader;
  s_chunk p_chunks[chunk_slots];
  bool p_stopped = false;  // a chunk ended the data pass
  bool p_end_seen = false;  // the end line was reached
};

#endif  // TABTOOLS_TABCONV_DATA_PASS_H_
