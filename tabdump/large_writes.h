// Writing a dump's text to a regular file in large writes at aligned
// offsets.
#ifndef TABTOOLS_TABDUMP_LARGE_WRITES_H_
#define TABTOOLS_TABDUMP_LARGE_WRITES_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "common/output_room.h"

// Writes the blocks of text it takes, in their order, to a regular file in
// writes that end on multiples of an alignment in the file (all but the
// last), each one's space set aside just before it. The file system then
// fills the file's pages in large pieces and reserves nothing page by page;
// and closing a file its opener emptied does not make it write all of it
// back at once, which it does for text it has not placed. A block taken is
// kept, not copied, until it is written; only a short one is copied, into
// room for many.
class LargeWrites {
 public:
  // The alignment: a power of two from the first to the second, the
  // largest that is at most a sixteenth of the text written so far, so that
  // a short dump holds little text back and makes few buffers.
  static constexpr std::size_t least_write_bytes = std::size_t{1} << 16;
  static constexpr std::size_t write_bytes = std::size_t{1} << 20;

  // The descriptor of out when that is a regular file not opened to
  // append (where the offset tells where a write lands) and not console's
  // file too (whose messages stay where they fall between the text, as
  // stdio places them); -1 otherwise.
  static int descriptor(std::FILE* out, std::FILE* console);

  // Writes to fd, out's descriptor, after whatever out holds; writes
  // nothing with fd -1 (active() false).
  LargeWrites(std::FILE* out, int fd) : p_out(out), p_fd(fd), p_room(fd, 0) {}
  LargeWrites(const LargeWrites&) = delete;
  LargeWrites& operator=(const LargeWrites&) = delete;

  bool active() const { return p_fd >= 0; }
  // Takes the first size bytes of *block, to be written after the text
  // taken before, and gives *block a spare buffer for it (of any size, or
  // empty). False once a write has failed: later text is dropped.
  bool take(std::string* block, std::size_t size);
  // Writes all the text held; false once a write has failed.
  bool flush();

 private:
  struct s_held {
    std::string text;
    std::size_t begin = 0;  // the text not yet written
    std::size_t end = 0;
  };

  std::size_t alignment() const;
  bool copy_to_last(const std::string& block, std::size_t size);
  void hold(std::string* block, std::size_t size);
  bool write_front(std::size_t size);
  bool write_all(std::size_t size);
  void drop_written();

  std::FILE* p_out;
  int p_fd;
  std::vector<s_held> p_held;
  std::size_t p_held_bytes = 0;
  std::size_t p_offset = 0;  // where the held text begins in the file
  bool p_offset_known = false;
  std::size_t p_written = 0;
  std::vector<std::string> p_spares;
  OutputRoom p_room;  // asked for where each write lands
  bool p_failed = false;
};

#endif  // TABTOOLS_TABDUMP_LARGE_WRITES_H_
