// Command-line helpers of the programs: options, exit status, output checks.
#ifndef TABTOOLS_COMMON_COMMAND_LINE_H_
#define TABTOOLS_COMMON_COMMAND_LINE_H_

#include <sys/types.h>

#include <cstdio>
#include <vector>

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

// How a program refuses an output: the check of the kind of file it writes
// and two message formats, each with one %s for the output.
struct s_output_rules {
  bool (*is_of_kind)(const char* path);  // whether an existing file may be replaced
  const char* not_of_kind;
  const char* cannot_write;
  // When given, the format for a file not of the kind, chosen by what the
  // file seems to be; not_of_kind is then unused.
  const char* (*refusal)(const char* path) = nullptr;
};

// Decides, before anything is written, whether output may be written: not
// when it is one of inputs (regular files and pipes), or console when that
// is a regular file or a pipe, a link that names no file, a file the user
// may not write, or an existing regular non-empty file that is not of the
// kind written. Prints the reason on console and returns false then;
// devices are always allowed.
bool output_allowed(const char* output, const std::vector<s_input_file>& inputs,
                    std::FILE* console, const s_output_rules& rules);

#endif  // TABTOOLS_COMMON_COMMAND_LINE_H_
