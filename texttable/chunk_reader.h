// Reading the rest of a text table in large pieces cut at line ends.
#ifndef TABTOOLS_TEXTTABLE_CHUNK_READER_H_
#define TABTOOLS_TEXTTABLE_CHUNK_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "texttable/line_reader.h"

// Whole lines of the input, as one piece of memory.
struct s_text_chunk {
  std::unique_ptr<char[]> text;  // size bytes, then 1 + line_slack zero bytes
  std::size_t capacity = 0;      // bytes text holds before that
  std::size_t size = 0;
  std::uint64_t lines_before = 0;  // lines of the input before the first one
  bool read_failed = false;        // reading the input failed after these lines
};

// Makes chunk hold at least capacity bytes, keeping its text. Returns false,
// changing nothing, when memory ran out; a caller may so have a chunk's
// memory before its reading starts.
bool reserve_text(s_text_chunk* chunk, std::size_t capacity);

// Takes over a line reader's stream after its current line, and hands out
// what follows in chunks of about chunk_bytes, each of whole lines (the
// last line of the input may lack its line feed). A line longer than a
// chunk makes its chunk larger, unless it holds a NUL byte: the input then
// ends with that line unfinished. A read error ends the input after the
// last whole line before it.
class ChunkReader {
 public:
  // Starts with the bytes lines read ahead, so lines must outlive the
  // reader; it hands out no more lines.
  ChunkReader(LineReader* lines, std::size_t chunk_bytes);

  // Fills *chunk, whose buffer is reused. Returns false, *chunk unspecified,
  // when the input has ended (after a chunk with read_failed, too) or memory
  // ran out (out_of_memory() then).
  bool read(s_text_chunk* chunk);
  bool out_of_memory() const { return p_out_of_memory; }

 private:
  bool reserve(s_text_chunk* chunk, std::size_t capacity);
  bool fill(s_text_chunk* chunk);
  void keep_tail(s_text_chunk* chunk);

  std::FILE* p_stream;
  const std::size_t p_chunk_bytes;
  // Bytes read and not handed out yet: first the line reader's, then the
  // end of the last chunk, kept in p_tail.
  const char* p_carry = nullptr;
  std::size_t p_carry_size = 0;
  std::unique_ptr<char[]> p_tail;
  std::size_t p_tail_capacity = 0;
  std::uint64_t p_lines = 0;  // lines handed out so far
  bool p_at_end;
  bool p_read_failed = false;
  bool p_out_of_memory = false;
};

#endif  // TABTOOLS_TEXTTABLE_CHUNK_READER_H_
