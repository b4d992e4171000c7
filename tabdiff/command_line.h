// tabdiff's command line: options, the two files and the text tables.
#ifndef TABTOOLS_TABDIFF_COMMAND_LINE_H_
#define TABTOOLS_TABDIFF_COMMAND_LINE_H_

#include <cstdio>
#include <vector>

enum class e_diff_format { text, jsonl };

struct s_diff_options {
  e_diff_format format = e_diff_format::text;
  int table = -1;        // the only table compared; -1 for all
  bool quiet = false;    // the status alone
  bool summary = false;  // the counts per table alone
  bool git = false;      // run as git's external diff driver
  const char* old_file = nullptr;
  const char* new_file = nullptr;
  // In git mode, the names git gives the file before and after (the same
  // unless it was renamed); the files are git's temporary copies.
  const char* git_old_name = nullptr;
  const char* git_new_name = nullptr;
  std::vector<const char*> text_tables;
};

enum class e_diff_command { diff, help, version, usage_error };

// Reads argtable[1] to argtable[argcount - 1] into *options. Options may
// stand anywhere; the first two other words are OLD and NEW, the rest text
// tables. With --git the last seven words (nine after a rename) are the
// ones git gives its driver: PATH OLD-FILE OLD-HEX OLD-MODE NEW-FILE NEW-HEX
// NEW-MODE [NEW-PATH INFO]; the words before them are text tables.
// Returns usage_error for an unknown or malformed option, any other word
// beginning with "-" but "-" itself, "-" for both files or for a text
// table, or missing files.
e_diff_command parse_command_line(int argcount, char** argtable, s_diff_options* options);

void print_usage(std::FILE* stream);

#endif  // TABTOOLS_TABDIFF_COMMAND_LINE_H_
