// Test helpers that run tabdump and the converter in process, on files.
#ifndef TABTOOLS_TESTS_TABDUMP_DUMP_RUN_H_
#define TABTOOLS_TESTS_TABDUMP_DUMP_RUN_H_

#include <string>
#include <vector>

#include "tabdump/command_line.h"
#include "tests/tabconv/conversion.h"

// What a dump left: its status, the dump and the messages apart.
struct s_dump {
  int status;
  std::string out;
  std::string console;
};

// Runs tabdump as its command line words (program name left out) give it.
s_dump run_tabdump(const std::vector<std::string>& words);

// Converts the text table at text_path into dbt_path; returns the file's
// bytes, or "" with *status 1 after a failed conversion.
std::string convert_file(const std::string& text_path, const std::string& dbt_path, int* status);

// A random text table of every field type with odd values, constants and
// line forms: header_seed picks its header sections, data_seed its data.
// With names, the line after <ENDSTRING> names its fields; otherwise it
// may be a comment that names none.
std::string random_text_table(unsigned header_seed, unsigned data_seed, int tableID,
                              bool names = false);

#endif  // TABTOOLS_TESTS_TABDUMP_DUMP_RUN_H_
