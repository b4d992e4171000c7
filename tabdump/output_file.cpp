// Refusing --output targets that would destroy what the run reads or prints.
#include "tabdump/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "store/database.h"
#include "tabdump/input_file.h"
#include "tabdump/messages.h"

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Standard output carries the messages when it is a file or a pipe.
bool is_console(const struct stat& target) {
  struct stat console {};
  if (fstat(STDOUT_FILENO, &console) != 0) return false;
  return (S_ISREG(console.st_mode) || S_ISFIFO(console.st_mode)) && same_file(target, console);
}

// A text dump never replaces the binary files it is made from.
bool is_binary(const char* path, const struct stat& target) {
  if (!S_ISREG(target.st_mode) || target.st_size == 0) return false;
  fs_dbtable_header header{};
  bool has_header = false;
  if (reads_as_table_file(path, &header, &has_header)) return true;
  Database db(256);
  return db.load_dba_file(path, archive_source) == e_file_result::ok;
}

}  // namespace

bool output_allowed(const s_dump_options& options, std::FILE* console) {
  struct stat target {};
  if (stat(options.output, &target) != 0) return true;  // a new file
  std::vector<const char*> inputs = options.text_tables;
  inputs.insert(inputs.begin(), options.file);
  for (const char* input : inputs) {
    struct stat other {};
    if (stat(input, &other) == 0 && same_file(target, other)) {
      std::fprintf(console, msg::output_is_input, options.output, input);
      return false;
    }
  }
  if (is_console(target)) {
    std::fprintf(console, msg::output_is_stdout, options.output);
    return false;
  }
  if (is_binary(options.output, target)) {
    std::fprintf(console, msg::output_is_binary, options.output);
    return false;
  }
  return true;
}
