// Reading the rest of a text table in large pieces cut at line ends.
#include "texttable/chunk_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The end of the last line feed in [text, text + size), or 0.
std::size_t whole_lines(const char* text, std::size_t size) {
  for (std::size_t at = size; at > 0; --at) {
    if (text[at - 1] == '\n') return at;
  }
  return 0;
}

// A byte-wide count per block of 255 bytes: the compiler does 16 or 32 bytes
// a step, several times as fast as std::count's wide counts.
std::uint64_t count_line_feeds(const char* text, std::size_t size) {
  std::uint64_t total = 0;
  while (size > 0) {
    const std::size_t block = size < 255 ? size : 255;
    unsigned char in_block = 0;
    for (std::size_t i = 0; i < block; ++i) in_block += text[i] == '\n';
    total += in_block;
    text += block;
    size -= block;
  }
  return total;
}

}  // namespace

ChunkReader::ChunkReader(LineReader* lines, std::size_t chunk_bytes)
    : p_stream(lines->stream()), p_chunk_bytes(chunk_bytes), p_lines(lines->line_number()) {
  p_at_end = lines->hand_over(&p_carry, &p_carry_size);
}

bool ChunkReader::read(s_text_chunk* chunk) {
  if (p_at_end && p_carry_size == 0) return false;
  if (!reserve(chunk, p_chunk_bytes)) return false;
  chunk->size = 0;
  chunk->lines_before = p_lines;
  if (!fill(chunk)) return false;
  keep_tail(chunk);
  chunk->read_failed = p_read_failed && p_carry_size == 0;
  if (chunk->size == 0 && !chunk->read_failed) return false;
  std::memset(chunk->text.get() + chunk->size, 0, 1 + LineReader::line_slack);
  p_lines += count_line_feeds(chunk->text.get(), chunk->size);
  return true;
}

bool reserve_text(s_text_chunk* chunk, std::size_t capacity) {
  if (chunk->capacity >= capacity) return true;
  std::unique_ptr<char[]> text(new (std::nothrow) char[capacity + 1 + LineReader::line_slack]);
  if (text == nullptr) return false;
  if (chunk->size > 0) std::memcpy(text.get(), chunk->text.get(), chunk->size);
  chunk->text = std::move(text);
  chunk->capacity = capacity;
  return true;
}

bool ChunkReader::reserve(s_text_chunk* chunk, std::size_t capacity) {
  if (reserve_text(chunk, capacity)) return true;
  p_out_of_memory = true;
  return false;
}

// The carried bytes first, then the stream's, until the chunk is full and
// holds a line feed, or the input ends.
bool ChunkReader::fill(s_text_chunk* chunk) {
  for (;;) {
    const std::size_t carried = std::min(p_carry_size, chunk->capacity - chunk->size);
    if (carried > 0) std::memcpy(chunk->text.get() + chunk->size, p_carry, carried);
    p_carry += carried;
    p_carry_size -= carried;
    chunk->size += carried;
    const std::size_t room = chunk->capacity - chunk->size;
    if (room > 0 && !p_at_end) {
      const std::size_t got = std::fread(chunk->text.get() + chunk->size, 1, room, p_stream);
      chunk->size += got;
      if (got < room) {
        p_read_failed = std::ferror(p_stream) != 0;
        p_at_end = true;
      }
    }
    const bool full = chunk->size == chunk->capacity;
    if (!full || whole_lines(chunk->text.get(), chunk->size) > 0) return true;
    // A line that holds a NUL byte is not read to its end, which a line of
    // NUL bytes never has: the input ends with it, to be named there.
    if (std::memchr(chunk->text.get(), '\0', chunk->size) != nullptr) {
      p_at_end = true;
      p_carry_size = 0;
      return true;
    }
    const std::size_t capacity = chunk->capacity * 2;
    if (capacity < chunk->capacity || !reserve(chunk, capacity)) {
      p_out_of_memory = true;
      return false;
    }
  }
}

// The bytes after the chunk's last line feed wait for the next chunk,
// unless they are the input's last line. Before a read error they are
// dropped, as an unfinished line. Without memory to keep them, the input
// ends after the chunk's lines.
void ChunkReader::keep_tail(s_text_chunk* chunk) {
  const bool carry_left = p_carry_size > 0;
  if (p_at_end && !carry_left && !p_read_failed) return;
  const std::size_t whole = whole_lines(chunk->text.get(), chunk->size);
  const std::size_t tail = chunk->size - whole;
  chunk->size = whole;
  if (p_read_failed && !carry_left) return;
  if (carry_left) {
    // The chunk came from the carried bytes alone, which go on where it ended.
    p_carry -= tail;
    p_carry_size += tail;
    return;
  }
  if (tail > p_tail_capacity) {
    p_tail.reset(new (std::nothrow) char[tail]);
    p_tail_capacity = 0;
    if (p_tail == nullptr) {
      p_out_of_memory = true;
      p_at_end = true;
      p_carry_size = 0;
      return;
    }
    p_tail_capacity = tail;
  }
  if (tail > 0) std::memcpy(p_tail.get(), chunk->text.get() + whole, tail);
  p_carry = p_tail.get();
  p_carry_size = tail;
}
