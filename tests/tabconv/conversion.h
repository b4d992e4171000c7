// Test helpers that run the converter in process on text held in memory.
#ifndef TABTOOLS_TESTS_TABCONV_CONVERSION_H_
#define TABTOOLS_TESTS_TABCONV_CONVERSION_H_

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "console.h"
#include "temp_dir.h"

// What one run left: its status, everything it printed, and the table file.
struct s_conversion {
  int status;
  std::string console;
  bool output_exists;
  std::string output;
  std::string diagnostics;  // warnings, hints and reasons (convert_in only)
};


struct s_tabconv_options;

// Runs convert(input, output, console) on dir's in.txt and out.dbt.
s_conversion run_in(const TempDir& dir,
                    const std::function<int(const char*, const char*, std::FILE*)>& convert);

// Converts text through files in dir, named in.txt and out.dbt.
s_conversion convert_in(const TempDir& dir, const std::string& text, bool debug = false);
s_conversion convert_in(const TempDir& dir, const std::string& text,
                        const s_tabconv_options& options);

// Converts text in a directory of its own.
s_conversion convert_text(const std::string& text, bool debug = false);

// What a run of the whole command left: its status and everything it printed.
struct s_command {
  int status;
  std::string console;
  std::string diagnostics;
};

// Runs tabconv_main on words, the program's name first.
s_command run_command(const std::vector<std::string>& words);

// Bytes from a list of values 0 to 255.
std::string bytes(std::initializer_list<int> values);

// The usage example of the usage text, with its field line completed.
extern const char usage_example[];

#endif  // TABTOOLS_TESTS_TABCONV_CONVERSION_H_
