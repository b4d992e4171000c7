// Which inputs the programs read: files and pipes, never an endless device
// nor the program's own standard output.
#ifndef TABTOOLS_COMMON_INPUT_CHECK_H_
#define TABTOOLS_COMMON_INPUT_CHECK_H_

#include <cstdio>

#include "common/system_reason.h"

enum class e_input_check {
  ok,                // a file, a pipe, a terminal, or /dev/null (which reads as empty)
  not_file_or_pipe,  // any other character device: /dev/zero, /dev/urandom never end
  is_console,        // the standard output, a regular file: what the run prints
                     // there (a debug echo) would be read back without end
};

// What the open descriptor fd reads, as the system tells it.
e_input_check check_input(int fd);

// Whether the open descriptor fd reads /dev/null.
bool is_null_device(int fd);

// The same for path, for telling why an input did not open: a device is
// opened without waiting and closed again, a pipe is never read. Returns ok
// when path cannot be opened at all.
e_input_check check_input(const char* path);

// Opens path for reading in binary mode, or returns nullptr: *why (when
// given) is ok when the system refused the open itself, else the check that
// refused the input, which is then closed again.
std::FILE* open_input(const char* path, e_input_check* why = nullptr);

// The message of a refused input, with one %s for its name; otherwise,
// which is the caller's own, when why is ok.
const char* input_message(e_input_check why, const char* otherwise);

// What the programs that read table files back say of an input they could
// not read whole, each with one %s for its name.
namespace input_msg {
constexpr const char* out_of_memory = out_of_memory_reading;
constexpr char damaged_table_file[] = "Damaged table file %s\n";
constexpr char damaged_archive[] = "Damaged archive %s\n";
constexpr char cut_short[] = "File %s was cut short while it was read\n";
}  // namespace input_msg

#endif  // TABTOOLS_COMMON_INPUT_CHECK_H_
