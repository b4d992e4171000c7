// tabdump's command line: long options, their values, file names after them.
#include "tabdump/command_line.h"

#include <cstring>

namespace {

// Turns the words of the command line into an s_dump_options, or into a one-line reason for
// refusing them. parse_command_line first looks for help and version words, then reads the words
// in order: option words go through parse_option to parse_value, and the others become FILE and
// the text tables. Combinations and the default format are settled only after the last word,
// because options may stand anywhere. The options keep pointers into argtable, so the words must
// outlive them.
constexpr char usage_text[] =
    "Tabdump : Table file and archive reader\n"
    "Syntax : tabdump [--format=text|csv|json|jsonl|hex] [--table=N] [--key=K]"
    " [--kind=dbt|dba] [--output=OUT | --output-dir=DIR] FILE [TEXT_TABLE ...]\n"
    "FILE is a table file or an archive (\"-\" for standard input); each TEXT_TABLE\n"
    "gives the fields of the table its TABLEID names. Entries without one are\n"
    "shown in hex.\n";

bool parse_format(const char* value, e_dump_format* format) {
  static const char* const names[] = {"text", "csv", "json", "jsonl", "hex"};
  static const e_dump_format formats[] = {e_dump_format::text, e_dump_format::csv,
                                          e_dump_format::json, e_dump_format::jsonl,
                                          e_dump_format::hex};
  // names and formats are matched by index, so a new format needs an entry at the same place in
  // both and a higher count here.
  for (int i = 0; i < 5; ++i) {
    if (std::strcmp(value, names[i]) == 0) {
      *format = formats[i];
      return true;
    }
  }
  return false;
}

// Plain decimal digits up to most; false for anything else.
bool parse_number(const char* value, long long most, long long* number) {
  // Ten digits are enough for 4294967295, and even 9999999999 fits a long long, so the sum below
  // cannot overflow. Leading zeros count towards the ten.
  if (*value == '\0' || std::strlen(value) > 10) return false;
  long long read = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    read = read * 10 + (*p - '0');
  }
  if (read > most) return false;
  *number = read;
  return true;
}

// by_content has no word of its own; it is what remains when --kind is not given.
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

// Sets options->error to "NAME=VALUE: problem"; returns false.
bool refuse(s_dump_options* options, const char* name, const char* value, const char* problem) {
  // The constant false lets a caller set the reason and fail in one return statement.
  options->error = std::string(name) + "=" + value + ": " + problem;
  return false;
}

// Reads the value of option name into *options; false, with the reason in
// options->error, when it is not one.
bool parse_value(const char* name, const char* value, s_dump_options* options) {
  long long number = 0;
  if (std::strcmp(name, "--format") == 0) {
    if (parse_format(value, &options->format)) return true;
    return refuse(options, name, value, "not a format (text, csv, json, jsonl or hex)");
  }
  if (std::strcmp(name, "--table") == 0) {
    // Signs are refused by parse_number, so a given value can never be -1, which stands for all
    // tables; the same holds for --key.
    if (!parse_number(value, 254, &number)) return refuse(options, name, value, "not a table ID (0 to 254)");
    options->table = static_cast<int>(number);
    return true;
  }
  if (std::strcmp(name, "--key") == 0) {
    if (!parse_number(value, 0xFFFFFFFFLL, &number)) return refuse(options, name, value, "not a key (0 to 4294967295)");
    options->key = number;
    return true;
  }
  if (std::strcmp(name, "--kind") == 0) {
    if (parse_kind(value, &options->kind)) return true;
    return refuse(options, name, value, "not a kind (dbt or dba)");
  }
  // Only --output and --output-dir get this far, because option_of returns names from
  // value_options alone. A name added to that list needs its own branch above, or its value would
  // be stored as the output file.
  const bool dir = std::strcmp(name, "--output-dir") == 0;
  (dir ? options->output_dir : options->output) = value;
  if (*value == '\0') return refuse(options, name, value, dir ? "no folder named" : "no file named");
  return true;
}

const char* const value_options[] = {"--format", "--table", "--key", "--kind", "--output", "--output-dir"};

// The option word names, or nullptr; *value is what follows its "=", or
// nullptr when it has none.
const char* option_of(const char* word, const char** value) {
  for (const char* name : value_options) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(word, name, length) != 0) continue;
    // A matching beginning is not enough: "--output-dir=x" also begins with "--output", but the
    // next character is "-", so the search goes on to the longer name.
    if (word[length] == '\0' || word[length] == '=') {
      *value = word[length] == '=' ? word + length + 1 : nullptr;
      return name;
    }
  }
  return nullptr;
}

bool is_word(const char* word, const char* name) { return std::strcmp(word, name) == 0; }

// Reads the option at argtable[*i], and its value from the next word when
// it has no "="; false with options->error set when it is no option.
bool parse_option(int argcount, char** argtable, int* i, s_dump_options* options, bool* format_given) {
  const char* word = argtable[*i];
  const char* value = nullptr;
  const char* name = option_of(word, &value);
  if (name == nullptr) {
    options->error = std::string(word) + ": not an option (a file named so is given as ./" + word + ")";
    return false;
  }
  if (value == nullptr) {
    if (*i + 1 == argcount) {
      options->error = std::string(name) + ": a value must follow";
      return false;
    }
    // Moving the caller's index keeps the value from being read again as a file name. The word is
    // taken whatever it looks like, even if it begins with "-".
    value = argtable[++*i];
  }
  // The format field starts as hex, so its value alone cannot tell a given --format=hex from none;
  // check_together and the default at the end need to know.
  if (is_word(name, "--format")) *format_given = true;
  return parse_value(name, value, options);
}

// The options that do not go together, once all are read.
bool check_together(s_dump_options* options, bool format_given) {
  if (options->file == nullptr) {
    options->error = "no FILE given";
    return false;
  }
  if (options->output != nullptr && options->output_dir != nullptr) {
    options->error = "--output and --output-dir: give one of them";
    return false;
  }
  // An explicit --format=csv is accepted beside --output-dir, since it asks for what would be
  // written anyway.
  if (options->output_dir != nullptr && format_given && options->format != e_dump_format::csv) {
    options->error = "--output-dir: writes CSV files only";
    return false;
  }
  return true;
}

}  // namespace

e_dump_command parse_command_line(int argcount, char** argtable, s_dump_options* options) {
  bool format_given = false;
  // This pass comes first so that help or version wins over any mistake in the other words,
  // wherever it stands.
  for (int i = 1; i < argcount; ++i) {
    const char* word = argtable[i];
    if (is_word(word, "--help") || is_word(word, "-h")) return e_dump_command::help;
    if (is_word(word, "--version")) return e_dump_command::version;
  }
  for (int i = 1; i < argcount; ++i) {
    const char* word = argtable[i];
    // Only the first "-" can be FILE. Once FILE is set, another one goes to parse_option and is
    // refused as an unknown option.
    const bool standard_input = is_word(word, "-") && options->file == nullptr;
    if (word[0] == '-' && !standard_input) {
      // i is passed by address because the option may use up the next word as well.
      if (!parse_option(argcount, argtable, &i, options, &format_given)) return e_dump_command::usage_error;
    } else if (options->file == nullptr) {
      options->file = word;
    } else {
      options->text_tables.push_back(word);
    }
  }
  if (!check_together(options, format_given)) return e_dump_command::usage_error;
  // With no --format, "tabdump a b" gives text because b is a text table, and "tabdump a" gives
  // hex; --output-dir outranks both with CSV.
  if (!format_given) {
    if (options->output_dir != nullptr) {
      options->format = e_dump_format::csv;
    } else {
      options->format = options->text_tables.empty() ? e_dump_format::hex : e_dump_format::text;
    }
  }
  return e_dump_command::dump;
}

void print_usage(std::FILE* console) { std::fputs(usage_text, console); }
