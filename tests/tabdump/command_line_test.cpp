// tabdump's command line: options with "=", file names, refusals.
#include "tabdump/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct s_case {
  std::vector<std::string> words;
  e_dump_command command;
  e_dump_format format;
  int table;
  e_file_kind kind;
  std::size_t nb_text_tables;
};

const s_case cases[] = {
    {{}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"a.dba"}, e_dump_command::dump, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"a.dba", "t.txt"}, e_dump_command::dump, e_dump_format::text, -1, e_file_kind::by_content, 1},
    {{"--format=csv", "a.dba", "t.txt", "u.txt"}, e_dump_command::dump, e_dump_format::csv, -1,
     e_file_kind::by_content, 2},
    {{"a.dba", "--format=json"}, e_dump_command::dump, e_dump_format::json, -1,
     e_file_kind::by_content, 0},
    {{"--format=hex", "a.dba", "t.txt"}, e_dump_command::dump, e_dump_format::hex, -1,
     e_file_kind::by_content, 1},
    {{"--table=0", "a.dba"}, e_dump_command::dump, e_dump_format::hex, 0, e_file_kind::by_content, 0},
    {{"--table=254", "--kind=dbt", "a"}, e_dump_command::dump, e_dump_format::hex, 254,
     e_file_kind::table_file, 0},
    {{"--kind=dba", "a"}, e_dump_command::dump, e_dump_format::hex, -1, e_file_kind::archive, 0},
    {{"./-a.dba"}, e_dump_command::dump, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--table=255", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--table=", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--table=1x", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--table", "4", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--format=xml", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--kind=txt", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"-a.dba"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"a.dba", "-"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--formats=csv", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--output=o.csv", "a"}, e_dump_command::dump, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--output=", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--output", "o", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--help"}, e_dump_command::help, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"a.dba", "-h"}, e_dump_command::help, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"-x", "--version"}, e_dump_command::version, e_dump_format::hex, -1, e_file_kind::by_content, 0},
};

TEST(TabdumpCommandLine, ReadsOptionsAndFilesOrRefuses) {
  for (const s_case& c : cases) {
    std::vector<std::string> words = {"tabdump"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::string trace;
    for (const std::string& word : words) trace += word + " ";
    SCOPED_TRACE(trace);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    s_dump_options options;
    const e_dump_command command = parse_command_line(static_cast<int>(argv.size()), argv.data(), &options);
    EXPECT_EQ(command, c.command);
    if (command != e_dump_command::dump) continue;
    EXPECT_EQ(options.format, c.format);
    EXPECT_EQ(options.table, c.table);
    EXPECT_EQ(options.kind, c.kind);
    EXPECT_EQ(options.text_tables.size(), c.nb_text_tables);
  }
}

}  // namespace
