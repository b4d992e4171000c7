// tabdump: the command, from its arguments to its exit status.
#include "tabdump/tabdump.h"

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/pipeline.h"
#include "common/safe_file.h"
#include "common/system_reason.h"
#include "tabdump/dump.h"
#include "tabdump/dump_output.h"
#include "tabdump/input_file.h"
#include "tabdump/messages.h"
#include "tabdump/output_file.h"
#include "texttable/text_tables.h"

namespace {

using s_text_tables = std::vector<std::unique_ptr<s_text_table>>;

// What a run works on, once the command line and the files are read.
struct s_run {
  const s_dump_options& options;
  const s_input& input;
  const s_text_tables& tables;
  std::vector<s_table_range> ranges;
  std::size_t workers;  // the pipeline's worker threads
};

bool holds_table(const s_run& run, int tableID) {
  for (const s_table_range& range : run.ranges) {
    if (range.tableID == tableID) return true;
  }
  return false;
}

// What the file did not give: damage, a table or key it lacks; and, as a
// note only, the text tables it gave no use for, once the dump ran through
// (a dump stopped early has not met every table yet).
void report_after_dump(const s_run& run, bool ran_through, DumpOutput* out) {
  const s_dump_options& options = run.options;
  const s_input& input = run.input;
  // Bytes read as 0 past a new end prove nothing of the file.
  if (input.bytes.cut_short()) out->message(msg::cut_short, input.name);
  if (input.result != e_file_result::ok) {
    out->message(input.kind == e_file_kind::table_file ? msg::damaged_table_file
                                                       : msg::damaged_archive,
                 input.name);
  }
  if (options.table >= 0 && !holds_table(run, options.table)) {
    out->message(msg::table_missing, options.table, input.name);
  } else if (options.key >= 0 && !run.ranges.empty() && run.ranges[0].first == run.ranges[0].end) {
    out->message(msg::key_missing, run.ranges[0].tableID, static_cast<unsigned>(options.key),
                 input.name);
  }
  if (options.format == e_dump_format::hex || !ran_through) return;
  for (const auto& table : run.tables) {
    const bool wanted = options.table < 0 || options.table == table->schema.tableID;
    if (!table->used && wanted) {
      out->note(msg::unused_text_table, table->path, table->schema.tableID, input.name);
    }
  }
}

// In text format only, whose dumps are meant to be converted back.
void report_layout(const s_run& run, DumpOutput* out) {
  const s_input& input = run.input;
  if (run.options.format == e_dump_format::text && input.result == e_file_result::ok &&
      !written_as_tools_write(input)) {
    out->message(input.kind == e_file_kind::table_file ? msg::table_file_layout
                                                       : msg::archive_layout,
                 input.name);
  }
}

bool dump_all(const s_run& run, DumpOutput* output) {
  report_layout(run, output);
  const e_pipeline_result result =
      dump_tables(run.options, run.input, run.tables, {{output, run.ranges, false}}, run.workers);
  if (result == e_pipeline_result::out_of_memory) {
    output->message(msg::out_of_memory, run.input.name);
  } else if (result == e_pipeline_result::done) {
    report_after_dump(run, true, output);
  }
  return output->finish();
}

// All or nothing: the file is written only when the whole dump succeeded.
int dump_to_file(const s_run& run, std::FILE* console) {
  const char* target = run.options.output;
  if (!output_allowed(run.options, target, console)) return exit_status(false, console);
  SafeFile file;
  errno = 0;
  if (file.open(target) != e_open_result::ok) {
    const int error = errno;
    if (said_out_of_memory(console, target, error, out_of_memory_writing)) {
      return exit_status(false, console);
    }
    std::fprintf(console, msg::cannot_write_output, target);
    say_reason(console, "tabdump", target, error);
    return exit_status(false, console);
  }
  DumpOutput output(&file, console);
  if (dump_all(run, &output)) return exit_status(true, console);
  std::fprintf(console, output.write_failed() ? msg::cannot_write_output : msg::output_not_written,
               target);
  return exit_status(false, console);
}

std::string table_file_name(const char* folder, byte tableID) {
  return std::string(folder) + "/" + std::to_string(tableID) + ".csv";
}

// One file per table opened beside its target, each target checked first;
// false after saying why, and the files opened so far then drop theirs.
bool open_table_files(const s_run& run, std::vector<std::unique_ptr<SafeFile>>* files,
                      std::FILE* console) {
  for (const s_table_range& range : run.ranges) {
    const std::string target = table_file_name(run.options.output_dir, range.tableID);
    if (!output_allowed(run.options, target.c_str(), console)) return false;
    files->emplace_back(new (std::nothrow) SafeFile);
    errno = files->back() == nullptr ? ENOMEM : 0;
    if (files->back() == nullptr || files->back()->open(target.c_str()) != e_open_result::ok) {
      if (said_out_of_memory(console, target.c_str(), errno, out_of_memory_writing)) return false;
      std::fprintf(console, msg::cannot_write_output, target.c_str());
      return false;
    }
  }
  return true;
}

// The outputs of the files, one table each.
bool folder_targets(const s_run& run, const std::vector<std::unique_ptr<SafeFile>>& files,
                    std::vector<std::unique_ptr<DumpOutput>>* outputs,
                    std::vector<s_dump_target>* targets, std::FILE* console) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::unique_ptr<DumpOutput> output(new (std::nothrow) DumpOutput(files[i].get(), console, false));
    if (output == nullptr) return false;
    outputs->push_back(std::move(output));
    targets->push_back({outputs->back().get(), {run.ranges[i]}, true});
  }
  return true;
}

// Lets go of the files that the published ones replaced, on threads of
// their own: freeing each one's blocks may wait on the device, and the
// waits then overlap.
class ReleaseJobs : public PipelineJobs {
 public:
  explicit ReleaseJobs(const std::vector<std::unique_ptr<SafeFile>>& files) : p_files(files) {}

  // false when memory runs out.
  bool make_slots(std::size_t slots) {
    p_file_of.reset(new (std::nothrow) std::size_t[slots]);
    return p_file_of != nullptr;
  }
  e_produced produce(std::size_t slot) override {
    if (p_next == p_files.size()) return e_produced::end;
    p_file_of[slot] = p_next++;
    return e_produced::job;
  }
  bool convert(std::size_t slot) override {
    p_files[p_file_of[slot]]->release_replaced();
    return true;
  }
  e_consumed consume(std::size_t /*slot*/) override { return e_consumed::next; }

 private:
  const std::vector<std::unique_ptr<SafeFile>>& p_files;
  std::unique_ptr<std::size_t[]> p_file_of;
  std::size_t p_next = 0;
};

// The threads wait for the device, not for a CPU: as many as there are
// files to let go of, within the pipeline's bound, however few the CPUs.
// Without threads or memory for them, one after another.
void release_replaced(const std::vector<std::unique_ptr<SafeFile>>& files) {
  const std::size_t workers = files.size() > max_pipeline_workers ? max_pipeline_workers : files.size();
  const std::size_t slots = workers + 1;
  ReleaseJobs jobs(files);
  if (workers > 0 && jobs.make_slots(slots)) {
    Pipeline pipeline(workers);
    if (pipeline.run(&jobs, slots) == e_pipeline_result::done) return;
  }
  for (const auto& file : files) file->release_replaced();
}

// Each table's CSV file complete beside its target before the first one
// is renamed into place; any failure before that leaves none of them.
int dump_to_folder(const s_run& run, std::FILE* out, std::FILE* console) {
  std::vector<std::unique_ptr<SafeFile>> files;
  if (!open_table_files(run, &files, console)) return exit_status(false, console);
  std::vector<std::unique_ptr<DumpOutput>> outputs;
  std::vector<s_dump_target> targets;
  e_pipeline_result result = e_pipeline_result::out_of_memory;
  if (folder_targets(run, files, &outputs, &targets, console)) {
    result = dump_tables(run.options, run.input, run.tables, targets, run.workers);
  }
  bool write_failed = false;
  for (const auto& output : outputs) write_failed = write_failed || output->write_failed();
  DumpOutput report(out, console);
  if (result == e_pipeline_result::out_of_memory) {
    report.message(msg::out_of_memory, run.input.name);
  } else {
    report_after_dump(run, result == e_pipeline_result::done, &report);
  }
  bool ok = report.finish() && result == e_pipeline_result::done;
  for (std::size_t i = 0; ok && i < files.size(); ++i) ok = files[i]->publish(true);
  release_replaced(files);
  if (!ok) {
    const std::string pattern = std::string(run.options.output_dir) + "/*.csv";
    std::fprintf(console, write_failed ? msg::cannot_write_output : msg::output_not_written,
                 pattern.c_str());
  }
  return exit_status(ok, console);
}

// A CSV file holds one table.
bool one_csv_table(const s_run& run, std::FILE* console) {
  if (run.options.format != e_dump_format::csv || run.options.output_dir != nullptr ||
      run.ranges.size() < 2) {
    return true;
  }
  std::string names;
  for (std::size_t i = 0; i < run.ranges.size(); ++i) {
    if (i > 0) names += i + 1 == run.ranges.size() ? " and " : ", ";
    names += std::to_string(run.ranges[i].tableID);
  }
  std::fprintf(console, msg::several_tables, run.input.name, names.c_str());
  return false;
}

}  // namespace

int run_dump(const s_dump_options& options, std::FILE* out, std::FILE* console) {
  return run_dump(options, out, console, pipeline_workers());
}

int run_dump(const s_dump_options& options, std::FILE* out, std::FILE* console,
             std::size_t workers) {
  s_text_tables tables;
  if (!read_text_tables(options.text_tables, &tables, {console, "", "tabdump"})) {
    return exit_status(false, console);
  }
  if (options.output != nullptr && !output_allowed(options, options.output, console)) {
    return exit_status(false, console);
  }
  s_input input;
  if (!load_input(options.file, options.kind, &input, console)) return exit_status(false, console);
  if (options.key >= 0 && options.table < 0 && input.kind == e_file_kind::archive) {
    std::fprintf(console, msg::key_needs_table, input.name);
    return exit_status(false, console);
  }
  const s_run run{options, input, tables, selected_ranges(options, input), workers};
  if (!one_csv_table(run, console)) return exit_status(false, console);
  if (options.output_dir != nullptr) return dump_to_folder(run, out, console);
  if (options.output != nullptr) return dump_to_file(run, console);
  DumpOutput output(out, console);
  return dump_all(run, &output) ? 0 : 1;
}

namespace {

int dump_command(int argcount, char** argtable) {
  s_dump_options options;
  switch (parse_command_line(argcount, argtable, &options)) {
    case e_dump_command::help:
      print_usage(stdout);
      return exit_status(true, stdout);
    case e_dump_command::version:
      print_version(stdout, "tabdump");
      return exit_status(true, stdout);
    case e_dump_command::usage_error:
      std::fprintf(stderr, "tabdump: %s\n", options.error.c_str());
      print_usage(stderr);
      return exit_status(false, stderr);
    case e_dump_command::dump: break;
  }
  const int status = run_dump(options, stdout, stderr);
  return exit_status(status == 0, stdout);
}

}  // namespace

int tabdump_main(int argcount, char** argtable) {
  const auto dump = [&] { return dump_command(argcount, argtable); };
  return run_within_memory(dump, stderr, nullptr);
}
