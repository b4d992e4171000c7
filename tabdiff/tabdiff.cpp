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
#include "texttable/text_tables.h"

namespace {

// Two files of the same bytes need one load; the comparison then only
// counts.
bool load_sides(s_side* old_side, s_side* new_side, bool* identical, std::FILE* console) {
  // Both sides are opened before either is told apart: same_bytes needs the two of them, and
  // tell_kind releases the bytes it has looked at.
  if (!open_side(old_side->name, old_side, console) || !open_side(new_side->name, new_side, console)) {
    return false;
  }
  *identical = same_bytes(*old_side, *new_side);
  if (!tell_kind(old_side, console)) return false;
  // The new side is not read for its kind but takes over the old side's findings. If those are
  // ambiguous, both sides are, and settle_kinds refuses them.
  if (*identical) {
    new_side->bytes.release();
    new_side->kind = old_side->kind;
    new_side->ambiguous = old_side->ambiguous;
  } else if (!tell_kind(new_side, console)) {
    return false;
  }
  // Kinds are settled first because load_side picks its loader by kind.
  if (!settle_kinds(old_side, new_side, console) || !load_side(old_side, console)) return false;
  if (!*identical) return load_side(new_side, console);
  // Copied only after the old side is loaded, since load_side clears has_header for an archive.
  // The new side's db stays null, which is why run_diff hands identical on to compare_sides.
  new_side->has_header = old_side->has_header;
  new_side->header_table = old_side->header_table;
  return true;
}

int finish(const s_diff_options& options, const DiffReport& report, DiffOutput* output,
           std::FILE* console) {
  // A failed write outranks the result of the comparison, so cut-off output never ends in
  // status_same or status_different.
  if (!output->finish()) {
    tell(console, msg::cannot_write_output, std::strerror(output->error()));
    return status_trouble;
  }
  // By default git takes a nonzero status from an external diff program as a failure of that
  // program.
  if (options.git) return status_same;
  return report.differ() ? status_different : status_same;
}

}  // namespace

int run_diff(const s_diff_options& options, std::FILE* out, std::FILE* console) {
  text_table_list layouts;
  s_side old_side;
  s_side new_side;
  old_side.name = options.old_file;
  new_side.name = options.new_file;
  bool identical = false;
  // Text tables come first, so a bad one ends the run before either file is opened.
  if (!read_text_tables(options.text_tables, &layouts, {console, "tabdiff: ", "tabdiff"}) ||
      !load_sides(&old_side, &new_side, &identical, console)) {
    std::fflush(console);
    return status_trouble;
  }
  // The report keeps writing through output, so output is declared first and destroyed last.
  DiffOutput output(out);
  DiffReport report(options, &output);
  if (options.git) report.header(options.git_old_name, options.git_new_name);
  compare_sides(options, old_side, new_side, identical, layouts, &report, console);
  // The report has to end before finish closes off the output and asks whether all of it was
  // written.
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
      // The value of exit_status is mapped, not returned, because 1 would mean here that the files
      // differ.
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
  // Parsing the arguments runs inside the callable too, so its allocations are covered along with
  // those of the comparison.
  return run_within_memory(diff, stderr, nullptr, status_trouble);
}
