// Reading a text table line by line, each line whole.
#ifndef TABTOOLS_TEXTTABLE_LINE_READER_H_
#define TABTOOLS_TEXTTABLE_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Hands out the input line by line, each line whole however long it is and
// zero-terminated in place in the read buffer, its line feed kept and a
// carriage return before the line feed dropped. A UTF-8 byte order mark at
// the start of the first line is dropped too. A last line without a line
// feed is a line too. Reads in large blocks; the buffer grows only for a line
// longer than it. At least line_slack readable bytes follow each line's
// terminating zero, so that a line may be read a word at a time. A NUL byte
// ends the input as soon as it is read, its line unfinished or not: text
// tables hold none, and a line cut at one would lose what follows it. The
// stream stays the caller's.
class LineReader {
 public:
  static constexpr std::size_t line_slack = 16;

  explicit LineReader(std::FILE* stream) : p_stream(stream), p_nul_at(no_nul), p_line(p_empty) {}
  // Lines of size bytes at text, which stay the caller's: at least
  // 1 + line_slack zero bytes must follow them. Line numbers go on from
  // lines_before.
  LineReader(char* text, std::size_t size, std::uint64_t lines_before);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // Makes line() the next line, valid until the next call. Returns false at
  // the end of the input or when reading failed; line() is "" then.
  bool next();
  char* line() const { return p_line; }
  // Bytes of line() before its terminating zero.
  std::size_t length() const { return p_length; }
  // Lines handed out so far, so the number of the current line.
  std::uint64_t line_number() const { return p_line_number; }
  // True once a read error, a failed allocation or a NUL byte ended the
  // input early.
  bool failed() const { return p_failed; }
  // The number of the line that holds a NUL byte, once next() stopped at
  // it (that line is not handed out), else 0.
  std::uint64_t nul_line() const { return p_nul_line; }
  // True once memory ran out for reading or converting the input (failed()
  // too): the input itself may be sound.
  bool out_of_memory() const { return p_out_of_memory; }
  // The bytes after the current line into *bytes: those read ahead and
  // those after the stream's position, where a file or a memory stream
  // tells them; false where the stream cannot tell (a pipe). The input
  // holds no more unless it grows while it is read.
  bool bytes_left(std::uint64_t* bytes) const;

  // For a caller that reads the rest of the stream itself: the bytes read
  // ahead of the current line, *size of them at *rest, stay valid as long as
  // the reader; it hands out no more lines. Returns true when the stream's
  // end was already reached.
  bool hand_over(const char** rest, std::size_t* size);
  // For a caller that reads lines ahead of the reader: the bytes after the
  // current line, up to the first NUL byte read, at *begin up to *end, with
  // line_slack readable bytes past *end. The current line is no longer
  // terminated. Valid until the next call of next() or skip().
  void ahead(const char** begin, const char** end);
  // Passes over the bytes of lines whole lines at the start of what ahead()
  // gave, as though next() had handed them out; line() is "" then.
  void skip(std::size_t bytes, std::uint64_t lines);
  // The stream read; nullptr for lines in memory.
  std::FILE* stream() const { return p_stream; }
  // The input read past the reader failed there: a read error, or a NUL byte
  // in line nul_line when that is not 0.
  void fail(std::uint64_t nul_line);
  // The input could not be read or converted on for lack of memory.
  void fail_for_memory();

 private:
  static constexpr std::size_t no_nul = static_cast<std::size_t>(-1);

  bool find_after_borrowed();
  bool refill();
  std::size_t first_capacity() const;
  bool grow();
  void find_nul(std::size_t from);
  bool cut_line(std::size_t stop);
  void restore_byte();

  std::FILE* p_stream;
  char* p_buffer = nullptr;
  std::size_t p_capacity = 0;  // one more byte is allocated, for a terminator
  std::size_t p_begin = 0;     // first byte not handed out yet
  std::size_t p_end = 0;       // end of the bytes read
  std::size_t p_scanned = 0;   // no line feed between p_begin and here
  std::size_t p_nul_at;        // first NUL byte read at or after p_begin, or none
  std::size_t p_restore_at = 0;
  char p_restore_byte = 0;
  bool p_restore = false;
  char* p_line;
  std::size_t p_length = 0;
  std::uint64_t p_line_number = 0;
  std::uint64_t p_nul_line = 0;
  bool p_at_end = false;
  bool p_failed = false;
  bool p_out_of_memory = false;
  bool p_owns_buffer = true;
  char p_empty[1] = {'\0'};
};

#endif  // TABTOOLS_TEXTTABLE_LINE_READER_H_
