// Reading an input whole, once, into memory: a file, a pipe, a FIFO,
// standard input, /dev/null as empty.
#ifndef TABTOOLS_COMMON_INPUT_BYTES_H_
#define TABTOOLS_COMMON_INPUT_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/input_check.h"

// A file's bytes, read whole into memory: a regular file mapped where it
// is; anything else (a pipe, a FIFO, standard input) read into memory of
// its own, or, for a reader that maps on demand, into a memory file, since
// a pipe can be read only once. A file's descriptor stays open, so that
// the store can read the same bytes again by its /proc/self/fd path.
class InputBytes {
 public:
  InputBytes() = default;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  ~InputBytes();

  // How the bytes are mapped: all at once, for a reader that goes over
  // every one of them, or page by page as they are read, for one that
  // reads a few (a header) and leaves the rest to the store by
  // reopen_path().
  enum class e_mapping { whole, on_demand };

  // Reads path ("-": standard input); false, with errno telling why, when
  // it cannot be opened or read, or memory runs out (ENOMEM), and with *why
  // not ok when what it names is no input to read (check_input's refusals:
  // an endless device, the standard output's own file).
  bool read(const char* path, e_input_check* why, e_mapping mapping = e_mapping::whole);
  const std::uint8_t* data() const { return p_data; }
  std::size_t size() const { return p_size; }
  // Gives the memory back, size() then 0, for a reader that goes on by
  // reopen_path() alone.
  void release();
  // The path by which the bytes can be opened again. Bytes read whole
  // from a pipe are first written into a memory file, at the first call;
  // a path that opens nothing when that file cannot be had.
  std::string reopen_path() const;
  // Whether the bytes are a regular file's, read where they are.
  bool in_place() const { return p_in_place; }
  // Whether another process cut the file short while its bytes were read:
  // the bytes past its new end then read as 0 and tell nothing of it.
  bool cut_short() const;
  // Whether the input is /dev/null.
  bool null_device() const { return p_null_device; }

 private:
  bool read_to_memory(int fd);
  bool grow_room();
  bool copy_to_memory_file(int fd);
  bool map(e_mapping mapping);

  // Made by reopen_path() for bytes read into memory.
  mutable int p_fd = -1;
  const std::uint8_t* p_data = nullptr;
  std::size_t p_size = 0;
  // The memory a pipe was read into, p_room bytes of it, p_size used.
  std::uint8_t* p_memory = nullptr;
  std::size_t p_room = 0;
  bool p_in_place = false;
  bool p_null_device = false;
};

#endif  // TABTOOLS_COMMON_INPUT_BYTES_H_
