// Writing a file so that it is either complete or not there at all.
#ifndef TABTOOLS_COMMON_SAFE_FILE_H_
#define TABTOOLS_COMMON_SAFE_FILE_H_

#include <cstddef>
#include <cstdio>
#include <string>

// Writes a target file through a temporary file beside it, renamed over the
// target only once everything was written and closed without error. A target
// that exists and is not a regular file (a device, a pipe) is written
// directly. An object that is destroyed without a successful commit() removes
// its temporary file, so the previous target stays as it was.
class SafeFile {
 public:
  SafeFile() = default;
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;
  ~SafeFile();

  // Creates the temporary file (or opens the device). Returns false when it
  // cannot be created; nothing is left behind then.
  bool open(const char* target);

  // Appends size bytes. Returns false once any write has failed; later
  // writes are then skipped and commit() fails.
  bool write(const void* data, std::size_t size);

  // Flushes, closes and renames into place. Returns false when any step
  // failed; the temporary file is then removed and the target untouched.
  bool commit();

  // Drops everything written so far; the target stays as it was.
  void abort();

  // Bytes appended so far.
  std::size_t position() const { return p_position; }

 private:
  std::FILE* p_file = nullptr;
  std::string p_target;
  std::string p_temp;  // empty when writing the target directly
  std::size_t p_position = 0;
  bool p_failed = false;
};

#endif  // TABTOOLS_COMMON_SAFE_FILE_H_
