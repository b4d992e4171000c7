// tabdump's command line: options, file names and the usage text.
#ifndef TABTOOLS_TABDUMP_COMMAND_LINE_H_
#define TABTOOLS_TABDUMP_COMMAND_LINE_H_

#include <cstdio>
#include <string>
#include <vector>

enum class e_dump_format { text, csv, json, jsonl, hex };

// by_content: the file's bytes decide (see tabdump(1)).
enum class e_file_kind { by_content, table_file, archive };

struct s_dump_options {
  e_dump_format format = e_dump_format::hex;
  int table = -1;       // the only table dumped; -1 for all
  long long key = -1;   // the only record dumped; -1 for all
  e_file_kind kind = e_file_kind::by_content;
  const char* file = nullptr;  // "-" for standard input
  std::vector<const char*> text_tables;
  const char* output = nullptr;      // --output: the dump's file
  const char* output_dir = nullptr;  // --output-dir: one CSV file per table
  std::string error;                 // why the command line was refused
};

enum class e_dump_command { dump, help, version, usage_error };

// Reads argtable[1] to argtable[argcount - 1] into *options. Options may
// stand anywhere, their value after "=" or as the next word; the first
// other word is FILE ("-" for standard input), the rest text tables.
// Without --format the format is CSV with --output-dir, else text when a
// text table is given, else hex. Returns usage_error, with options->error
// naming the word and what is wrong with it, for an unknown or malformed
// option, any other word beginning with "-" (but a lone "-" as FILE), a
// missing FILE, or options that do not go together.
e_dump_command parse_command_line(int argcount, char** argtable, s_dump_options* options);

void print_usage(std::FILE* console);

#endif  // TABTOOLS_TABDUMP_COMMAND_LINE_H_
