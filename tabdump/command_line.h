// tabdump's command line: options, file names and the usage text.
#ifndef TABTOOLS_TABDUMP_COMMAND_LINE_H_
#define TABTOOLS_TABDUMP_COMMAND_LINE_H_

#include <cstdio>
#include <vector>

enum class e_dump_format { text, csv, json, hex };

// by_content: the file's bytes decide (see tabdump(1)).
enum class e_file_kind { by_content, table_file, archive };

struct s_dump_options {
  e_dump_format format = e_dump_format::hex;
  int table = -1;  // the only table dumped; -1 for all
  e_file_kind kind = e_file_kind::by_content;
  const char* file = nullptr;
  std::vector<const char*> text_tables;
  const char* output = nullptr;  // --output: the dump's file; messages stay on standard output
};

enum class e_dump_command { dump, help, version, usage_error };

// Reads argtable[1] to argtable[argcount - 1] into *options. Options may
// stand anywhere; the first other word is FILE, the rest text tables.
// Without --format the format is text when a text table is given, else hex.
// Returns usage_error for an unknown or malformed option, any other word
// beginning with "-", or no FILE.
e_dump_command parse_command_line(int argcount, char** argtable, s_dump_options* options);

void print_usage(std::FILE* console);

#endif  // TABTOOLS_TABDUMP_COMMAND_LINE_H_
