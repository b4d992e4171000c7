// tabdump's command line: long options with "=", file names after them.
#include "tabdump/command_line.h"

#include <cstring>

namespace {

constexpr char usage_text[] =
    "Tabdump : Table file and archive reader\n"
    "Syntax : tabdump [--format=text|csv|json|hex] [--table=N] [--kind=dbt|dba]"
    " [--output=OUT] FILE [TEXT_TABLE ...]\n"
    "FILE is a table file or an archive; each TEXT_TABLE gives the fields of\n"
    "the table its TABLEID names. Entries without one are shown in hex.\n";

// The text after "--name=" in word, or nullptr when word is another option.
const char* option_value(const char* word, const char* name) {
  const std::size_t length = std::strlen(name);
  if (std::strncmp(word, name, length) != 0 || word[length] != '=') return nullptr;
  return word + length + 1;
}

bool parse_format(const char* value, e_dump_format* format) {
  static const char* const names[] = {"text", "csv", "json", "hex"};
  static const e_dump_format formats[] = {e_dump_format::text, e_dump_format::csv,
                                          e_dump_format::json, e_dump_format::hex};
  for (int i = 0; i < 4; ++i) {
    if (std::strcmp(value, names[i]) == 0) {
      *format = formats[i];
      return true;
    }
  }
  return false;
}

// A table ID is 0 to 254 in plain decimal digits.
bool parse_table(const char* value, int* table) {
  if (*value == '\0' || std::strlen(value) > 3) return false;
  int number = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    number = number * 10 + (*p - '0');
  }
  if (number > 254) return false;
  *table = number;
  return true;
}

bool parse_kind(const char* value, e_file_kind* kind) {
  if (std::strcmp(value, "dbt") == 0) {
    *kind = e_file_kind::table_file;
  } else if (std::strcmp(value, "dba") == 0) {
    *kind = e_file_kind::archive;
  } else {
    return false;
  }
  return true;
}

// Returns false for a word that begins with "-" and is no valid option.
bool parse_option(const char* word, s_dump_options* options, bool* format_given) {
  if (const char* value = option_value(word, "--format")) {
    *format_given = true;
    return parse_format(value, &options->format);
  }
  if (const char* value = option_value(word, "--table")) return parse_table(value, &options->table);
  if (const char* value = option_value(word, "--kind")) return parse_kind(value, &options->kind);
  if (const char* value = option_value(word, "--output")) {
    options->output = value;
    return *value != '\0';
  }
  return false;
}

bool is_word(const char* word, const char* name) { return std::strcmp(word, name) == 0; }

}  // namespace

e_dump_command parse_command_line(int argcount, char** argtable, s_dump_options* options) {
  bool format_given = false;
  for (int i = 1; i < argcount; ++i) {
    const char* word = argtable[i];
    if (is_word(word, "--help") || is_word(word, "-h")) return e_dump_command::help;
    if (is_word(word, "--version")) return e_dump_command::version;
  }
  for (int i = 1; i < argcount; ++i) {
    const char* word = argtable[i];
    if (word[0] == '-') {
      if (!parse_option(word, options, &format_given)) return e_dump_command::usage_error;
    } else if (options->file == nullptr) {
      options->file = word;
    } else {
      options->text_tables.push_back(word);
    }
  }
  if (options->file == nullptr) return e_dump_command::usage_error;
  if (!format_given) {
    options->format = options->text_tables.empty() ? e_dump_format::hex : e_dump_format::text;
  }
  return e_dump_command::dump;
}

void print_usage(std::FILE* console) { std::fputs(usage_text, console); }
