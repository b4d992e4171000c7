// Command-line helpers of the programs: options, exit status, output checks.
#ifndef TABTOOLS_COMMON_COMMAND_LINE_H_
#define TABTOOLS_COMMON_COMMAND_LINE_H_

#include <sys/types.h>

#include <cstdio>
#include <new>
#include <vector>

#include "common/system_reason.h"

// What the arguments in the places of file names ask for.
enum class e_command { run, help, version, refused };

// Looks at argtable[1] to argtable[end - 1], where file names are expected;
// the first of them that begins with "-" decides: "--help" and "-h" ask for
// the usage text, "--version" for the version line, anything else is
// refused (a file of such a name is given as "./-name"). Without one: run.
e_command read_command(int end, char** argtable);

// Prints the one version line, "<program> <version>\n".
void print_version(std::FILE* console, const char* program);

// The exit status of a run: 0 only when ok and everything printed on
// console reached it (checked after the final flush, so that an earlier
// failed block write counts too).
int exit_status(bool ok, std::FILE* console);

// Runs job, a program's whole run, and returns the exit status it gives.
// Memory that the standard library could not have anywhere in it
// (std::bad_alloc) ends the run instead of the program: what the job holds
// is unwound (a safe writer's temporary file removed), "Out of memory
// reading <reading>" (or "Out of memory" when reading is nullptr) goes to
// console, and status comes back.
template <typename t_job>
int run_within_memory(t_job&& job, std::FILE* console, const char* reading, int status = 1) {
  try {
    return job();
  } catch (const std::bad_alloc&) {
    say_out_of_memory(console, reading);
    std::fflush(console);
    return status;
  }
}

// A file as the system knows it, whatever path or descriptor names it.
struct s_file_id {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// Of an open stream (nothing known for a stream without a descriptor).
s_file_id file_id(std::FILE* stream);
// Of a path, through links.
s_file_id file_id(const char* path);

struct s_input_file {
  const char* name;
  s_file_id id;
};

// What a check of an existing file's kind found: whether it may be
// replaced; or, when resource_error is not 0 (an errno value that
// is_resource_error() accepts), nothing, since the file could not be read
// for lack of memory or of descriptors.
struct s_kind_check {
  bool of_kind = false;
  int resource_error = 0;
};

// The check for a file the output check read with the given result:
// of_kind, unless reading it failed with error for lack of resources.
s_kind_check kind_check(bool of_kind, int error);

// How a program refuses an output: the check of the kind of file it writes
// and two message formats, each with one %s for the output.
struct s_output_rules {
  s_kind_check (*check_kind)(const char* path);  // whether an existing file may be replaced
  const char* not_of_kind;
  const char* cannot_write;
  // When given, the format for a file not of the kind, chosen by what the
  // file seems to be; not_of_kind is then unused.
  const char* (*refusal)(const char* path) = nullptr;
  // Where a file that could not be checked for lack of descriptors gets
  // the system's reason ("<program>: <output>: <reason>") after
  // cannot_write on the console; nowhere when nullptr.
  const char* program = nullptr;
  std::FILE* diagnostics = nullptr;
};

// Decides, before anything is written, whether output may be written: not
// when it is one of inputs (regular files and pipes), or console when that
// is a regular file or a pipe, a link that names no file, a file the user
// may not write, or an existing regular non-empty file that is not of the
// kind written, or one whose kind could not be read for lack of memory
// ("Out of memory reading <output>") or of descriptors. Prints the reason
// on console and returns false then; devices are always allowed.
bool output_allowed(const char* output, const std::vector<s_input_file>& inputs,
                    std::FILE* console, const s_output_rules& rules);

#endif  // TABTOOLS_COMMON_COMMAND_LINE_H_
