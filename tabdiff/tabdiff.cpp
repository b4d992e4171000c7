// tabdiff: the command, from its arguments to its exit status.
#include "tabdiff/tabdiff.h"

#include <cstring>
#include <vector>

#include "common/command_line.h"
#include "tabdiff/compare.h"
#include "tabdiff/diff_output.h"
#include "tabdiff/diff_report.h"
#include "tabdiff/input_side.h"
#include "tabdiff/messages.h"
#include "tabdiff/text_tables.h"

namespace {

bool same_file(const s_file_id& a, const s_file_id& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// The differences appended to a file they are read from would change it.
bool inputs_apart_from(std::FILE* out, const s_diff_options& options, std::FILE* console) {
  const s_file_id output = file_id(out);
  std::vector<const char*> inputs = {options.old_file, options.new_file};
  inputs.insert(inputs.end(), options.text_tables.begin(), options.text_tables.end());
  for (const char* input : inputs) {
    const s_file_id id = std::strcmp(input, "-") == 0 ? file_id(stdin) : file_id(input);
    if (same_file(id, output)) {
      say(console, msg::input_is_output, input);
      return false;
    }
  }
  return true;
}

// Two files of the same bytes need one load; the comparison then only
// counts.
bool load_sides(s_side* old_side, s_side* new_side, bool* identical, std::FILE* console) {
  if (!open_side(old_side->name, old_side, console) || !open_side(new_side->name, new_side, console)) {
    return false;
  }
  *identical = same_bytes(*old_side, *new_side);
  if (!tell_kind(old_side, console)) return false;
  if (*identical) {
    new_side->kind = old_side->kind;
    new_side->ambiguous = old_side->ambiguous;
  } else if (!tell_kind(new_side, console)) {
    return false;
  }
  if (!settle_kinds(old_side, new_side, console) || !load_side(old_side, console)) return false;
  if (!*identical) return load_side(new_side, console);
  new_side->has_header = old_side->has_header;
  new_side->header_table = old_side->header_table;
  return true;
}

int finish(const s_diff_options& options, const DiffReport& report, DiffOutput* output,
           std::FILE* console) {
  if (!output->finish()) {
    say(console, msg::cannot_write_output, std::strerror(output->error()));
    return status_trouble;
  }
  if (options.git) return status_same;
  return report.differ() ? status_different : status_same;
}

}  // namespace

int run_diff(const s_diff_options& options, std::FILE* out, std::FILE* console) {
  layout_list layouts;
  s_side old_side;
  s_side new_side;
  old_side.name = options.old_file;
  new_side.name = options.new_file;
  bool identical = false;
  if (!inputs_apart_from(out, options, console) ||
      !read_layouts(options.text_tables, &layouts, console) ||
      !load_sides(&old_side, &new_side, &identical, console)) {
    std::fflush(console);
    return status_trouble;
  }
  DiffOutput output(out);
  DiffReport report(options, &output);
  if (options.git) report.header(options.git_old_name, options.git_new_name);
  compare_sides(options, old_side, new_side, identical, layouts, &report, console);
  report.finish();
  const int status = finish(options, report, &output, console);
  std::fflush(console);
  return status;
}

namespace {

int diff_command(int argcount, char** argtable) {
  s_diff_options options;
  switch (parse_command_line(argcount, argtable, &options)) {
    case e_diff_command::help:
      print_usage(stdout);
      return exit_status(true, stdout) == 0 ? status_same : status_trouble;
    case e_diff_command::version:
      print_version(stdout, "tabdiff");
      return exit_status(true, stdout) == 0 ? status_same : status_trouble;
    case e_diff_command::usage_error:
      print_usage(stderr);
      return status_trouble;
    case e_diff_command::diff: break;
  }
  return run_diff(options, stdout, stderr);
}

}  // namespace

int tabdiff_main(int argcount, char** argtable) {
  const auto diff = [&] { return diff_command(argcount, argtable); };
  return run_within_memory(diff, stderr, nullptr, status_trouble);
}
