// A file read from its start in large blocks, handed out in pieces.
#ifndef TABTOOLS_COMMON_BLOCK_READER_H_
#define TABTOOLS_COMMON_BLOCK_READER_H_

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "common/input_check.h"

// The size of the regular file open as stream into *bytes; false for
// anything else (a pipe, a device), whose size cannot be told before it is
// read.
inline bool regular_size(std::FILE* stream, std::uint64_t* bytes) {
  struct stat status = {};
  if (::fstat(::fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  *bytes = static_cast<std::uint64_t>(status.st_size);
  return true;
}

// Opens path for reading in binary mode (an input the programs read: see
// input_check.h) and closes it on every path out of
// its reader. Any record or data block of either format fits one block.
class BlockReader {
 public:
  static constexpr std::size_t block_size = 1 << 18;

  explicit BlockReader(const char* path) : p_file(open_input(path)) {
    p_open_error = p_file == nullptr ? errno : 0;
    if (p_file == nullptr) return;
    // A regular file smaller than a block takes a block of its size and
    // one byte more, so that its first read already meets its end: a
    // whole block for a small file costs most of a small load.
    std::uint64_t bytes = 0;
    if (::regular_size(p_file, &bytes) && bytes < block_size) p_capacity = static_cast<std::size_t>(bytes) + 1;
    p_block.reset(new (std::nothrow) std::uint8_t[p_capacity]);
  }
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  ~BlockReader() {
    if (p_file != nullptr) std::fclose(p_file);
  }

  bool is_open() const { return p_file != nullptr; }
  // Whether the reading block could be had.
  bool is_ready() const { return p_block != nullptr; }
  // Whether the file could not be opened or read for lack of memory: no
  // fault of the file.
  bool out_of_memory() const {
    return p_file == nullptr ? p_open_error == ENOMEM : !is_ready() || p_grow_failed;
  }
  // The errno of a failed open, else 0.
  int open_error() const { return p_open_error; }

  // The next size bytes (at most block_size), valid until the next call;
  // nullptr when the file ends (or fails) first.
  const std::uint8_t* take(std::size_t size) {
    if (!holds(size)) return nullptr;
    const std::uint8_t* piece = p_block.get() + p_begin;
    p_begin += size;
    return piece;
  }
  // The next size bytes, as take gives them, but left to be taken.
  const std::uint8_t* peek(std::size_t size) { return holds(size) ? p_block.get() + p_begin : nullptr; }
  // The bytes read ahead of the next take, nb_ahead() of them: a take of
  // up to that many reads nothing. skip(size) takes size of them.
  const std::uint8_t* ahead() const { return p_block.get() + p_begin; }
  std::size_t nb_ahead() const { return p_end - p_begin; }
  void skip(std::size_t size) { p_begin += size; }

  // Whether the last take found the file ended with nothing left to read:
  // a clean end, not a cut record or a read error.
  bool at_end() const { return p_last_short == 0 && std::feof(p_file) && !std::ferror(p_file); }

  // The file's descriptor, for a reader that reads the file by itself
  // instead of by take(), before any take.
  int descriptor() const { return ::fileno(p_file); }

  // The size of the file into *bytes, as regular_size() below tells it.
  bool regular_size(std::uint64_t* bytes) const { return ::regular_size(p_file, bytes); }

 private:
  // Whether the next size bytes are in the block, read into it if need be.
  bool holds(std::size_t size) {
    if (p_end - p_begin >= size || refill(size)) return true;
    p_last_short = p_end - p_begin;
    return false;
  }
  bool refill(std::size_t size) {
    const std::size_t left = p_end - p_begin;
    std::memmove(p_block.get(), p_block.get() + p_begin, left);
    p_begin = 0;
    p_end = left;
    while (p_end < size && !std::feof(p_file) && !std::ferror(p_file)) {
      if (p_end == p_capacity && !grow()) return false;
      p_end += std::fread(p_block.get() + p_end, 1, p_capacity - p_end, p_file);
    }
    return p_end >= size;
  }
  // A block sized to the file fills up only when the file grew since it
  // was opened: it then takes a whole block.
  bool grow() {
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[block_size]);
    if (block == nullptr) {
      p_grow_failed = true;
      return false;
    }
    std::memcpy(block.get(), p_block.get(), p_end);
    p_block = std::move(block);
    p_capacity = block_size;
    return true;
  }

  std::FILE* p_file;
  int p_open_error = 0;  // errno of a failed open
  std::unique_ptr<std::uint8_t[]> p_block;
  std::size_t p_capacity = block_size;  // bytes p_block holds
  bool p_grow_failed = false;
  std::size_t p_begin = 0;
  std::size_t p_end = 0;
  std::size_t p_last_short = 0;
};

#endif  // TABTOOLS_COMMON_BLOCK_READER_H_
