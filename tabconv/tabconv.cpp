// The converter: the data section and the command, on the text-table reader.
#include "tabconv/tabconv.h"

#include <cassert>
#include <cinttypes>
#include <cstring>

#include "common/safe_file.h"
#include "texttable/console.h"
#include "texttable/header_reader.h"
#include "texttable/line_reader.h"
#include "texttable/schema.h"
#include "texttable/splitter.h"
#include "texttable/value_encoding.h"

namespace {

// Every text the command and the data pass print. Lines that begin with "- "
// report a failing pass; the pass's own message comes first, the command's
// message for that pass follows.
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

constexpr char short_line[] = "- Line %" PRIu64 ": %d values, %d fields expected\n";

constexpr char field_pass[] = "- Error reading the Field structure\n";
constexpr char tableid_pass[] = "- Could not read tableID\n";
constexpr char string_pass[] = "- Error reading strings\n";
constexpr char data_pass[] = "- Error reading data\n";

constexpr char debug_first_value[] = "\n%d:%s";
constexpr char debug_value[] = "| %d:%s ";
constexpr char debug_data_end[] = "\n";

constexpr char summary_files[] = "%s => %s\n";
constexpr char summary_table[] = "Table %d : ";
constexpr char summary_fields[] = "%d Fields, ";
constexpr char summary_bytes[] = "%d Byte, ";
constexpr char summary_strings[] = "%d Strings, ";
constexpr char summary_entries[] = "%" PRIu64 " Entries ";
constexpr char summary_written[] = "=> %" PRIu64 " bytes written\n";
}  // namespace msg

constexpr std::size_t header_bytes = 8;

// Everything one run works on; each run builds its own.
struct s_converter {
  s_schema schema;
  LineReader* input;
  SafeFile* output;
  std::FILE* console;
  bool debug;
  std::uint64_t entry_count;
  bool write_failed;
  // First characters of the constant names, and the terminating zero, which
  // ends the scan in may_hold_name.
  bool name_initial[256];
  unsigned char record[max_entry_bytes];
  char* value_text[max_fields];
  int nb_value;
};

// ---- Values ----

void find_name_initials(s_converter* run) {
  for (bool& initial : run->name_initial) initial = false;
  run->name_initial[0] = true;
  for (int i = 0; i < run->schema.nb_string; ++i) {
    run->name_initial[static_cast<unsigned char>(run->schema.constr[i].str[0])] = true;
  }
}

// A name can only occur in a text that holds the name's first character;
// this test lets most numbers pass without a substring search.
bool may_hold_name(const s_converter& run, const char* str) {
  while (!run.name_initial[static_cast<unsigned char>(*str)]) ++str;
  return *str != '\0';
}

const char* check_string(const s_converter& run, const char* str) {
  if (!may_hold_name(run, str)) return str;
  const s_constr* constant = find_constant(run.schema, str);
  return constant == nullptr ? str : constant->value;
}

// STRING values are never substituted.
void convert_write_data(const s_converter& run, const char* str, const s_field& field,
                        unsigned char* out) {
  encode_value(field, field.type == type_string ? str : check_string(run, str), out);
}

// ---- Data section ----

bool output_bytes(s_converter* run, const unsigned char* bytes, std::size_t size) {
  if (run->output->write(bytes, size)) return true;
  run->write_failed = true;
  return false;
}

bool write_header(s_converter* run) {
  const std::uint32_t entry_size = run->schema.entry_size;
  const unsigned char header[header_bytes] = {static_cast<unsigned char>(entry_size),
                                              static_cast<unsigned char>(entry_size >> 8),
                                              run->schema.tableID, 0, 0, 0, 0, 0};
  return output_bytes(run, header, header_bytes);
}

// Takes at most nb_field values; the "\n" left after a final ';' is none.
void split_values(s_converter* run, char* line) {
  Splitter items(line);
  run->nb_value = 0;
  while (run->nb_value < run->schema.nb_field) {
    char* item = items.next(value_separators);
    if (item == nullptr) break;
    if (!is_line_end(item)) run->value_text[run->nb_value++] = item;
  }
}

void echo_values(const s_converter& run) {
  for (int i = 0; i < run.nb_value; ++i) {
    if (i == 0) {
      say(run.console, msg::debug_first_value, i, run.value_text[i]);
    } else {
      say(run.console, msg::debug_value, i, run.value_text[i]);
    }
  }
}

// Returns false when the line is short of values or its record could not be
// written; nothing of a short line reaches the file.
bool convert_line(s_converter* run, char* line) {
  if (is_blank(line)) return true;
  split_values(run, line);
  if (run->debug) echo_values(*run);
  if (run->nb_value < run->schema.nb_field) return false;
  std::size_t record_size = 0;
  for (int i = 0; i < run->schema.nb_field; ++i) {
    const s_field& field = run->schema.field[i];
    convert_write_data(*run, run->value_text[i], field, run->record + record_size);
    record_size += field_width(field);
  }
  assert(record_size == run->schema.entry_size);
  if (!output_bytes(run, run->record, record_size)) return false;
  ++run->entry_count;
  return true;
}

bool read_data(s_converter* run) {
  if (!write_header(run)) return false;
  find_name_initials(run);
  LineReader* input = run->input;
  bool more = input->next();
  if (more && std::strncmp(input->line(), "//", 2) == 0) more = input->next();
  bool converted = true;
  while (converted && more && std::strncmp(input->line(), "<ENDDATA>", 9) != 0) {
    converted = convert_line(run, input->line());
    if (converted) more = input->next();
  }
  if (run->debug) say(run->console, msg::debug_data_end);
  if (!converted && !run->write_failed) {
    say(run->console, msg::short_line, input->line_number(), run->nb_value,
        static_cast<int>(run->schema.nb_field));
  }
  return converted && !lines_failed(*input, run->console);
}

// ---- Command ----

// A read or write failure explains a failed pass better than the pass's own
// message, so it is reported in its place.
int fail_pass(s_converter* run, const char* pass_message, const char* input_name,
              const char* output_name) {
  if (run->input->failed() && run->input->nul_line() == 0) {
    say(run->console, msg::cannot_read_input, input_name);
  } else if (run->write_failed) {
    say(run->console, msg::cannot_write_output, output_name);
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
  const e_header_result header = read_header(run->input, &run->schema, run->debug, run->console);
  if (header != e_header_result::ok) {
    return fail_pass(run, header_pass_message(header), input_name, output_name);
  }
  if (!read_data(run)) return fail_pass(run, msg::data_pass, input_name, output_name);
  if (!run->output->commit()) {
    say(run->console, msg::cannot_write_output, output_name);
    return 1;
  }
  print_summary(*run, input_name, output_name);
  return 0;
}

int convert_open_input(std::FILE* input, const char* input_path, const char* output_path,
                       bool debug, std::FILE* console) {
  SafeFile output;
  if (!output.open(output_path)) {
    say(console, msg::cannot_open_output, output_path);
    return 1;
  }
  LineReader reader(input);
  s_converter run{};
  run.input = &reader;
  run.output = &output;
  run.console = console;
  run.debug = debug;
  return run_passes(&run, input_path, output_path);
}

// Exactly "-debug" as the third argument; anything else there is ignored.
bool wants_debug(int argcount, char** argtable) {
  return argcount > 3 && std::strcmp(argtable[3], "-debug") == 0;
}

}  // namespace

int run_conversion(const char* input_path, const char* output_path, bool debug,
                   std::FILE* console) {
  std::FILE* input = std::fopen(input_path, "rb");
  if (input == nullptr) {
    say(console, msg::cannot_open_input, input_path);
    return 1;
  }
  const int status = convert_open_input(input, input_path, output_path, debug, console);
  std::fclose(input);
  return status;
}

int convert_stream(std::FILE* input, const char* input_name, const char* output_path,
                   bool debug, std::FILE* console) {
  return convert_open_input(input, input_name, output_path, debug, console);
}

int tabconv_main(int argcount, char** argtable, std::FILE* console) {
  int status = 1;
  if (argcount < 3) {
    std::fputs(msg::usage, console);
  } else {
    status = run_conversion(argtable[1], argtable[2], wants_debug(argcount, argtable), console);
  }
  if (std::fflush(console) != 0) status = 1;
  return status;
}
