// Options, exit status and output checks of the programs.
#include "common/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/safe_file.h"

namespace {

constexpr char version_line[] = "%s %s\n";
constexpr char same_as_input[] = "Output file %s is the same file as input %s\n";
constexpr char same_as_console[] = "Output file %s is the standard output\n";
constexpr char link_to_nothing[] = "Output file %s is a link to no file\n";

// Files whose replacement would lose what a run reads or prints: a device
// is written directly and loses nothing.
bool may_be_clobbered(mode_t mode) { return S_ISREG(mode) || S_ISFIFO(mode); }

bool same_file(const s_file_id& a, const s_file_id& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

s_file_id id_of(const struct stat& status) {
  if (!may_be_clobbered(status.st_mode)) return {};
  return {true, status.st_dev, status.st_ino};
}

// Same-file checks: the output against the console and every input.
bool clashes(const char* output, const s_file_id& target,
             const std::vector<s_input_file>& inputs, std::FILE* console) {
  // The console counts only as a regular file or a pipe, as file_id() has it.
  if (same_file(target, file_id(console))) {
    std::fprintf(console, same_as_console, output);
    return true;
  }
  for (const s_input_file& input : inputs) {
    if (same_file(target, input.id)) {
      std::fprintf(console, same_as_input, output, input.name);
      return true;
    }
  }
  return false;
}

// A file that may be of the kind but could not be read to tell.
void refuse_unchecked(const char* output, int error, std::FILE* console,
                      const s_output_rules& rules) {
  if (error == ENOMEM) {
    say_out_of_memory(console, output);
    return;
  }
  std::fprintf(console, rules.cannot_write, output);
  if (rules.diagnostics == nullptr) return;
  std::fflush(console);
  say_reason(rules.diagnostics, rules.program, output, error);
}

}  // namespace

e_command read_command(int end, char** argtable) {
  for (int i = 1; i < end; ++i) {
    const char* word = argtable[i];
    if (word[0] != '-') continue;
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) return e_command::help;
    if (std::strcmp(word, "--version") == 0) return e_command::version;
    return e_command::refused;
  }
  return e_command::run;
}

void print_version(std::FILE* console, const char* program) {
  std::fprintf(console, version_line, program, TABTOOLS_VERSION);
}

int exit_status(bool ok, std::FILE* console) {
  const bool flushed = std::fflush(console) == 0;
  return ok && flushed && !std::ferror(console) ? 0 : 1;
}

s_file_id file_id(std::FILE* stream) {
  struct stat status = {};
  const int fd = ::fileno(stream);
  if (fd < 0 || ::fstat(fd, &status) != 0) return {};
  return id_of(status);
}

s_file_id file_id(const char* path) {
  struct stat status = {};
  if (::stat(path, &status) != 0) return {};
  return id_of(status);
}

bool output_allowed(const char* output, const std::vector<s_input_file>& inputs,
                    std::FILE* console, const s_output_rules& rules) {
  // By what stat says, so that a descriptor's link of a file without a
  // name (deleted, or never named) is still told apart.
  if (clashes(output, file_id(output), inputs, console)) return false;
  const s_target target = inspect_target(output);
  if (target.kind == e_target::dangling_link) {
    std::fprintf(console, link_to_nothing, output);
    return false;
  }
  if (target.kind != e_target::regular) return true;
  if (::access(target.path.c_str(), W_OK) != 0) {
    std::fprintf(console, rules.cannot_write, output);
    return false;
  }
  if (target.status.st_size == 0) return true;
  const s_kind_check found = rules.check_kind(target.path.c_str());
  if (found.resource_error != 0) {
    refuse_unchecked(output, found.resource_error, console, rules);
    return false;
  }
  if (!found.of_kind) {
    const char* format =
        rules.refusal != nullptr ? rules.refusal(target.path.c_str()) : rules.not_of_kind;
    std::fprintf(console, format, output);
    return false;
  }
  return true;
}

s_kind_check kind_check(bool of_kind, int error) {
  if (!of_kind && is_resource_error(error)) return {false, error};
  return {of_kind, 0};
}
