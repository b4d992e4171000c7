// tabdump: the command, from its arguments to its exit status.
#include "tabdump/tabdump.h"

#include <memory>
#include <vector>

#include "common/command_line.h"
#include "common/safe_file.h"
#include "tabdump/dump.h"
#include "tabdump/dump_output.h"
#include "tabdump/input_file.h"
#include "tabdump/messages.h"
#include "tabdump/output_file.h"
#include "tabdump/text_tables.h"

namespace {

bool holds_table(const Database& db, byte tableID) {
  return db.entry_table_tag(db.search_table_entry(tableID)) == tableID;
}

// What the file did not give: damage, text tables or a table it lacks.
void report_after_dump(const s_dump_options& options, const s_input& input,
                       const std::vector<std::unique_ptr<s_text_table>>& tables,
                       DumpOutput* out) {
  if (input.result != e_file_result::ok) {
    out->message(input.kind == e_file_kind::table_file ? msg::damaged_table_file
                                                       : msg::damaged_archive,
                 input.path);
  }
  if (options.table >= 0 && !holds_table(*input.db, static_cast<byte>(options.table))) {
    const bool header_table = input.kind == e_file_kind::table_file && input.has_header &&
                              input.header.f_tableID == options.table;
    if (!header_table) out->message(msg::table_missing, options.table, input.path);
  }
  if (options.format == e_dump_format::hex) return;
  for (const auto& table : tables) {
    const bool wanted = options.table < 0 || options.table == table->schema.tableID;
    if (!table->used && wanted) {
      out->message(msg::unused_text_table, table->path,
                   table->schema.tableID, input.path);
    }
  }
}

// Said before the dump, in text format only: its dumps are meant to be
// converted back, and a message before the first field line keeps the
// converter from taking it.
void report_layout(const s_dump_options& options, const s_input& input, DumpOutput* out) {
  if (options.format == e_dump_format::text && input.result == e_file_result::ok &&
      !written_as_tools_write(input)) {
    out->message(input.kind == e_file_kind::table_file ? msg::table_file_layout
                                                       : msg::archive_layout,
                 input.path);
  }
}


bool dump_all(const s_dump_options& options, const s_input& input,
              const std::vector<std::unique_ptr<s_text_table>>& tables, DumpOutput* output) {
  report_layout(options, input, output);
  dump_tables(options, input, tables, output);
  report_after_dump(options, input, tables, output);
  return output->finish();
}

// All or nothing: the file is written only when the whole dump succeeded.
int dump_to_file(const s_dump_options& options, const s_input& input,
                 const std::vector<std::unique_ptr<s_text_table>>& tables, std::FILE* console) {
  SafeFile file;
  if (file.open(options.output) != e_open_result::ok) {
    std::fprintf(console, msg::cannot_write_output, options.output);
    return exit_status(false, console);
  }
  DumpOutput output(&file, console);
  if (dump_all(options, input, tables, &output)) return exit_status(true, console);
  std::fprintf(console, output.write_failed() ? msg::cannot_write_output : msg::output_not_written,
               options.output);
  return exit_status(false, console);
}

}  // namespace

int run_dump(const s_dump_options& options, std::FILE* out, std::FILE* console) {
  std::vector<std::unique_ptr<s_text_table>> tables;
  if (!read_text_tables(options.text_tables, &tables, console)) return exit_status(false, console);
  if (options.output != nullptr && !output_allowed(options, console)) return exit_status(false, console);
  s_input input;
  if (!load_input(options.file, options.kind, &input, console)) return exit_status(false, console);
  if (options.output != nullptr) return dump_to_file(options, input, tables, console);
  const bool defer = options.format == e_dump_format::csv || options.format == e_dump_format::json;
  DumpOutput output(out, console, defer);
  return dump_all(options, input, tables, &output) ? 0 : 1;
}

int tabdump_main(int argcount, char** argtable) {
  s_dump_options options;
  switch (parse_command_line(argcount, argtable, &options)) {
    case e_dump_command::help:
      print_usage(stdout);
      return exit_status(true, stdout);
    case e_dump_command::version:
      print_version(stdout, "tabdump");
      return exit_status(true, stdout);
    case e_dump_command::usage_error:
      print_usage(stdout);
      return exit_status(false, stdout);
    case e_dump_command::dump: break;
  }
  return run_dump(options, stdout, stdout);
}
