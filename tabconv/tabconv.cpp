// The converter command: header sections, data section, summary.
#include "tabconv/tabconv.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "common/command_line.h"
#include "common/file_look.h"
#include "common/input_check.h"
#include "common/safe_file.h"
#include "common/system_reason.h"
#include "common/table_file.h"
#include "tabconv/command_options.h"
#include "tabconv/data_pass.h"
#include "texttable/console.h"
#include "texttable/header_reader.h"
#include "texttable/line_reader.h"
#include "texttable/schema.h"

namespace {

// Every text the command prints. Lines that begin with "- " report a failing
// pass; the pass's own message comes first, the command's message for that
// pass follows.
namespace msg {
constexpr char usage[] =
    "TABCONV : Text to Binary table converter\n"
    "Syntax : tabconv input.txt output.dbt [ -debug ]\n"
    "\n\nInput.txt file format :\n"
    "BYTE;INT;WORD;TINY;STRING 20;FLOAT; etc... \n"
    "TABLEID 4\n"
    "CONSTR=2\nHELLO=8\nANOTHERSTR=27\n"
    "<ENDSTRING>\n"
    "// comment variables ( 1 line only )\n"
    "   28; 1028;   132; -78;Data to convert     ;4.48;\n"
    "    7; 651;   5432;  54;No tabs in string   ;1.23;\n"
    "HELLO; 651; CONSTR; 128;Using constant str  ;2.26;\n"
    "<ENDDATA>\n";

constexpr char cannot_open_input[] = "Cannot open input file %s\n";
constexpr char cannot_open_output[] = "Cannot open output file %s\n";
constexpr char cannot_read_input[] = "Cannot read input file %s\n";
constexpr char cannot_write_output[] = "Cannot write output file %s\n";
constexpr char looks_like_text_table[] =
    "File %s looks like a text table, not a table file: nothing written (arguments swapped?)\n";
constexpr char looks_like_text[] = "File %s looks like a text file, not a table file: nothing written\n";
constexpr char not_a_table_file[] =
    "File %s is not a table file (nor a whole one): nothing written\n";

constexpr char field_pass[] = "- Error reading the Field structure\n";
constexpr char tableid_pass[] = "- Could not read tableID\n";
constexpr char string_pass[] = "- Error reading strings\n";
constexpr char data_pass[] = "- Error reading data\n";
constexpr char strict_failed[] = "- %" PRIu64 " warnings with -strict: %s not written\n";

constexpr char summary_files[] = "%s => %s\n";
constexpr char summary_table[] = "Table %d : ";
constexpr char summary_fields[] = "%d Fields, ";
constexpr char summary_bytes[] = "%d Byte, ";
constexpr char summary_strings[] = "%d Strings, ";
constexpr char summary_entries[] = "%" PRIu64 " Entries ";
constexpr char summary_written[] = "=> %" PRIu64 " bytes written\n";
}  // namespace msg

// What one run works on; each run builds its own.
struct s_converter {
  s_schema schema;
  LineReader* input;
  SafeFile* output;
  std::FILE* console;
  s_tabconv_options options;
  std::uint64_t entry_count;
  std::uint64_t warning_count;
  bool write_failed;
};

constexpr char program[] = "tabconv";

// The system's reason after the console's message, in that order in a log
// of both.
void reason(std::FILE* console, std::FILE* diagnostics, const char* path, int error) {
  std::fflush(console);
  say_reason(diagnostics, program, path, error);
}

// The message for an existing output that is no table file, by what it is.
const char* refusal(const char* path) {
  switch (look_of(path)) {
    case e_file_look::text_table:
      return msg::looks_like_text_table;
    case e_file_look::text:
      return msg::looks_like_text;
    default:
      return msg::not_a_table_file;
  }
}

s_warning_setup warning_setup(const s_tabconv_options& options, const char* input_name) {
  s_warning_setup setup;
  setup.file = input_name;
  setup.stream = options.diagnostics;
  setup.check = options.strict || !options.nowarn;
  setup.shown = options.nowarn ? 0 : options.warn ? CappedMessages::all : setup.shown;
  return setup;
}

bool read_data(s_converter* run, const char* input_name) {
  const s_tabconv_options& options = run->options;
  s_data_options data_options;
  data_options.debug = options.debug;
  data_options.warnings = warning_setup(options, input_name);
  data_options.chunk_bytes = options.chunk_bytes;
  data_options.workers = options.workers;
  DataPass data(run->schema, data_options, run->console);
  const bool read = data.run(run->input, run->output);
  run->entry_count = data.entry_count();
  run->warning_count = data.warning_count();
  run->write_failed = data.write_failed();
  return read;
}

// ---- Command ----

// A read or write failure explains a failed pass better than the pass's own
// message, so it is reported in its place.
int fail_pass(s_converter* run, const char* pass_message, const char* input_name,
              const char* output_name) {
  const int error = errno;
  if (run->input->out_of_memory()) {
    say_out_of_memory(run->console, input_name);
  } else if (run->input->failed() && run->input->nul_line() == 0) {
    say(run->console, msg::cannot_read_input, input_name);
    reason(run->console, run->options.diagnostics, input_name, error);
  } else if (run->write_failed) {
    say(run->console, msg::cannot_write_output, output_name);
    reason(run->console, run->options.diagnostics, output_name, error);
  } else {
    std::fputs(pass_message, run->console);
  }
  run->output->abort();
  return 1;
}

void print_summary(const s_converter& run, const char* input_name, const char* output_name) {
  std::FILE* console = run.console;
  say(console, msg::summary_files, input_name, output_name);
  say(console, msg::summary_table, run.schema.tableID);
  say(console, msg::summary_fields, run.schema.nb_field);
  say(console, msg::summary_bytes, static_cast<int>(run.schema.entry_size));
  say(console, msg::summary_strings, run.schema.nb_string);
  say(console, msg::summary_entries, run.entry_count);
  say(console, msg::summary_written, static_cast<std::uint64_t>(run.output->position()));
}

const char* header_pass_message(e_header_result result) {
  switch (result) {
    case e_header_result::field_failed:
      return msg::field_pass;
    case e_header_result::tableid_failed:
      return msg::tableid_pass;
    default:
      return msg::string_pass;
  }
}

int run_passes(s_converter* run, const char* input_name, const char* output_name) {
  const s_header_hints hints = {input_name, run->options.diagnostics};
  errno = 0;
  const e_header_result header = read_header(run->input, &run->schema, run->options.debug,
                                             run->console, run->options.nowarn ? nullptr : &hints);
  if (header != e_header_result::ok) {
    return fail_pass(run, header_pass_message(header), input_name, output_name);
  }
  if (!read_data(run, input_name)) return fail_pass(run, msg::data_pass, input_name, output_name);
  if (run->options.strict && run->warning_count > 0) {
    say(run->console, msg::strict_failed, run->warning_count, output_name);
    run->output->abort();
    return 1;
  }
  errno = 0;
  if (!run->output->commit()) {
    const int error = errno;
    say(run->console, msg::cannot_write_output, output_name);
    reason(run->console, run->options.diagnostics, output_name, error);
    return 1;
  }
  print_summary(*run, input_name, output_name);
  return 0;
}

// The output may be neither the input nor the console, and replaces only a
// table file or an empty file; then it is opened as the safe writer has it.
bool open_output(SafeFile* output, std::FILE* input, const char* input_path,
                 const char* output_path, std::FILE* console, std::FILE* diagnostics) {
  const s_output_rules rules = {table_file_check, msg::not_a_table_file,
                                msg::cannot_write_output, refusal, program, diagnostics};
  if (!output_allowed(output_path, {{input_path, file_id(input)}}, console, rules)) return false;
  errno = 0;
  const e_open_result opened = output->open(output_path);
  const int error = errno;
  if (opened == e_open_result::ok) return true;
  if (said_out_of_memory(console, output_path, error, out_of_memory_writing)) return false;
  say(console, opened == e_open_result::not_writable ? msg::cannot_write_output
                                                     : msg::cannot_open_output,
      output_path);
  if (opened != e_open_result::not_writable) reason(console, diagnostics, output_path, error);
  return false;
}

int convert_into(SafeFile* output, std::FILE* input, const char* input_path,
                 const char* output_path, const s_tabconv_options& options, std::FILE* console) {
  LineReader reader(input);
  s_converter run{};
  run.input = &reader;
  run.output = output;
  run.console = console;
  run.options = options;
  return run_passes(&run, input_path, output_path);
}

int convert_open_input(std::FILE* input, const char* input_path, const char* output_path,
                       const s_tabconv_options& options, std::FILE* console) {
  SafeFile output;
  if (!open_output(&output, input, input_path, output_path, console, options.diagnostics)) {
    return 1;
  }
  return convert_into(&output, input, input_path, output_path, options, console);
}

}  // namespace

int run_conversion(const char* input_path, const char* output_path,
                   const s_tabconv_options& options, std::FILE* console) {
  e_input_check why = e_input_check::ok;
  std::FILE* input = open_input(input_path, &why);
  if (input == nullptr) {
    const int error = errno;
    if (why == e_input_check::ok && said_out_of_memory(console, input_path, error)) return 1;
    say(console, input_message(why, msg::cannot_open_input), input_path);
    if (why == e_input_check::ok) reason(console, options.diagnostics, input_path, error);
    return 1;
  }
  const int status = convert_open_input(input, input_path, output_path, options, console);
  std::fclose(input);
  return status;
}

int run_conversion(const char* input_path, const char* output_path, bool debug,
                   std::FILE* console) {
  s_tabconv_options options;
  options.debug = debug;
  return run_conversion(input_path, output_path, options, console);
}

int convert_stream(std::FILE* input, const char* input_name, const char* output_path,
                   bool debug, std::FILE* console) {
  s_tabconv_options options;
  options.debug = debug;
  return convert_stream(input, input_name, output_path, options, console);
}

int convert_stream(std::FILE* input, const char* input_name, const char* output_path,
                   const s_tabconv_options& options, std::FILE* console) {
  return convert_open_input(input, input_name, output_path, options, console);
}

int convert_stream(std::FILE* input, const char* input_name, std::FILE* output,
                   const char* output_name, const s_tabconv_options& options, std::FILE* console) {
  SafeFile into;
  into.open(output);
  return convert_into(&into, input, input_name, output_name, options, console);
}

int tabconv_main(int argcount, char** argtable, std::FILE* console, std::FILE* diagnostics) {
  // Only the two file names' places are looked at: the options follow.
  const e_command command = read_command(argcount < 3 ? argcount : 3, argtable);
  bool ok = command == e_command::help || command == e_command::version;
  s_tabconv_options options;
  options.diagnostics = diagnostics;
  if (command == e_command::version) {
    print_version(console, "tabconv");
  } else if (command == e_command::help) {
    std::fputs(msg::usage, console);
    std::fputs(option_list, console);
  } else if (command != e_command::run || argcount < 3 ||
             !read_options(argcount, argtable, &options)) {
    std::fputs(msg::usage, console);
  } else {
    const auto convert = [&] { return run_conversion(argtable[1], argtable[2], options, console); };
    ok = run_within_memory(convert, console, argtable[1]) == 0;
  }
  return exit_status(ok, console);
}
