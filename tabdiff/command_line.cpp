// tabdiff's command line: long options with "=", file names after them.
#include "tabdiff/command_line.h"

#include <cstring>

namespace {

// Turns the argument words into s_diff_options. parse_command_line first looks for a request for
// help or the version, then hands the words with a dash to read_option and gathers the others in
// order. Only when all options are known does take_files or take_git_words deal out the gathered
// words, since --git changes what their places mean. The names stored are pointers to the argument
// words, not copies, so those must outlive the options.
constexpr char usage_text[] =
    "Tabdiff : Table file and archive comparison\n"
    "Syntax : tabdiff [--format=text|jsonl] [--table=N] [--quiet] [--summary]"
    " OLD NEW [TEXT_TABLE ...]\n"
    "         tabdiff --git [TEXT_TABLE ...] PATH OLD-FILE OLD-HEX OLD-MODE"
    " NEW-FILE NEW-HEX NEW-MODE\n"
    "OLD and NEW are table files or archives (\"-\" for standard input on one\n"
    "side); each TEXT_TABLE names the fields of the table its TABLEID gives.\n"
    "Exit status: 0 same records, 1 different, 2 trouble (0 or 2 with --git).\n";

constexpr int git_words = 7;
// A rename puts NEW-PATH and INFO after the seven, which moves both modes two places away from the
// end.
constexpr int git_rename_words = 9;

bool is_word(const char* word, const char* name) { return std::strcmp(word, name) == 0; }

// The text after "--name=", or nullptr when word is another option.
const char* value_of(const char* word, const char* name) {
  const std::size_t length = std::strlen(name);
  // word[length] is read only once the name has matched, so it lies within word. "--tables=3" is
  // not "--table", as an s stands where "=" must; "--format=" gives an empty text, not nullptr.
  return std::strncmp(word, name, length) == 0 && word[length] == '=' ? word + length + 1 : nullptr;
}

// 0 to 254 in at most three decimal digits.
bool read_table_id(const char* text, int* table) {
  int value = 0;
  int digits = 0;
  // Stops after a fourth digit, which is enough to refuse the text and keeps a long row of digits
  // from overflowing value. So "007" is 7, but "0007" is refused.
  for (; text[digits] >= '0' && text[digits] <= '9' && digits < 4; ++digits) {
    value = value * 10 + (text[digits] - '0');
  }
  if (digits == 0 || digits > 3 || text[digits] != '\0' || value > 254) return false;
  *table = value;
  return true;
}

// Returns false for an option it does not know or whose value is malformed. When an option is
// repeated, the later value replaces the earlier.
bool read_option(const char* word, s_diff_options* options) {
  if (const char* format = value_of(word, "--format")) {
    if (is_word(format, "text")) options->format = e_diff_format::text;
    else if (is_word(format, "jsonl")) options->format = e_diff_format::jsonl;
    else return false;
    return true;
  }
  if (const char* table = value_of(word, "--table")) return read_table_id(table, &options->table);
  // Flags must match whole, so "--quiet=1" is an unknown option.
  bool* flag = is_word(word, "--quiet")     ? &options->quiet
               : is_word(word, "--summary") ? &options->summary
               : is_word(word, "--git")     ? &options->git
                                            : nullptr;
  if (flag != nullptr) *flag = true;
  return flag != nullptr;
}

// A file mode as git writes it ("100644"), or "." for a side without a file.
bool is_git_mode(const char* word) {
  if (is_word(word, ".")) return true;
  std::size_t length = 0;
  for (; word[length] >= '0' && word[length] <= '7'; ++length) {}
  return length == 6 && word[length] == '\0';
}

// How many of the last words are git's: 7, 9 after a rename, 0 if neither.
int git_tail(const std::vector<const char*>& words) {
  const int n = static_cast<int>(words.size());
  // The modes tell the two layouts apart: in the seven words they stand fourth from last and last,
  // in the nine sixth and third from last. Testing the size first keeps the indexes from going
  // below 0.
  if (n >= git_words && is_git_mode(words[n - 4]) && is_git_mode(words[n - 1])) return git_words;
  if (n >= git_rename_words && is_git_mode(words[n - 6]) && is_git_mode(words[n - 3])) {
    return git_rename_words;
  }
  return 0;
}

bool take_git_words(const std::vector<const char*>& words, s_diff_options* options) {
  const int tail = git_tail(words);
  if (tail == 0) return false;
  // The index of PATH, and so the number of text tables before it. With 9 words and a tail of 7 it
  // is 2: words 0 and 1 are text tables, word 3 is OLD-FILE and word 6 NEW-FILE.
  const std::size_t first = words.size() - static_cast<std::size_t>(tail);
  options->text_tables.assign(words.begin(), words.begin() + static_cast<long>(first));
  options->git_old_name = words[first];
  options->old_file = words[first + 1];
  options->new_file = words[first + 4];
  // Seven places after PATH comes NEW-PATH, present only after a rename.
  options->git_new_name = tail == git_rename_words ? words[first + 7] : words[first];
  return true;
}

bool take_files(const std::vector<const char*>& words, s_diff_options* options) {
  if (words.size() < 2) return false;
  options->old_file = words[0];
  options->new_file = words[1];
  options->text_tables.assign(words.begin() + 2, words.end());
  return true;
}

bool is_stdin(const char* word) { return is_word(word, "-"); }

}  // namespace

e_diff_command parse_command_line(int argcount, char** argtable, s_diff_options* options) {
  // A pass of its own, so that help or version wins wherever it stands, even after an option that
  // the next loop would refuse.
  for (int i = 1; i < argcount; ++i) {
    if (is_word(argtable[i], "--help") || is_word(argtable[i], "-h")) return e_diff_command::help;
    if (is_word(argtable[i], "--version")) return e_diff_command::version;
  }
  std::vector<const char*> words;
  for (int i = 1; i < argcount; ++i) {
    const char* word = argtable[i];
    // A lone "-" is a file name here, and so is an empty argument, which has no dash.
    if (word[0] != '-' || is_stdin(word)) {
      words.push_back(word);
    } else if (!read_option(word, options)) {
      return e_diff_command::usage_error;
    }
  }
  const bool taken = options->git ? take_git_words(words, options) : take_files(words, options);
  // taken is tested first because the file names are still nullptr when it is false, and is_stdin
  // would pass that to strcmp.
  if (!taken || (is_stdin(options->old_file) && is_stdin(options->new_file))) {
    return e_diff_command::usage_error;
  }
  for (const char* table : options->text_tables) {
    if (is_stdin(table)) return e_diff_command::usage_error;
  }
  return e_diff_command::diff;
}

void print_usage(std::FILE* stream) { std::fputs(usage_text, stream); }
