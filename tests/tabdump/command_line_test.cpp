// tabdump's command line: options with "=", file names, refusals.
#include "tabdump/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The tests call parse_command_line in process on lists of words and compare the command it
// returns with the options it fills in. One test walks a table of whole command lines, one matches
// the wording of refusals, and one looks at a large key and at "-" as the file. They all go
// through parse, which adds the program name and hands over pointers into the caller's strings, so
// those strings must live as long as the options are read. No test creates the files it names: the
// names are only words here.
struct s_case {
  std::vector<std::string> words;
  e_dump_command command;
  // From here on the fields are compared only when command is dump; in rows of other commands they
  // are fillers.
  e_dump_format format;
  // -1 stands for no table asked for, since 0 is a table ID of its own, as the row with --table=0
  // shows.
  int table;
  e_file_kind kind;
  // How many words follow the first file name: "a.dba", "t.txt" gives 1.
  std::size_t nb_text_tables;
};

// Without --format the expected format depends on the other words: hex for a lone file, text once
// a text table follows, csv with --output-dir. An option may stand before or after the files, and
// its value may be joined by "=" or be the next word. Help and version win over other words, even
// over a bad option: "-x", "--version" is version and no usage error.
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
    {{"--table", "4", "a"}, e_dump_command::dump, e_dump_format::hex, 4, e_file_kind::by_content, 0},
    {{"a", "--table"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--format", "jsonl", "-", "t.txt"}, e_dump_command::dump, e_dump_format::jsonl, -1,
     e_file_kind::by_content, 1},
    {{"--format=CSV", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--table=x", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--table=300", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--output-dir=d", "a"}, e_dump_command::dump, e_dump_format::csv, -1, e_file_kind::by_content, 0},
    {{"--output-dir", "d", "--format=json", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1,
     e_file_kind::by_content, 0},
    {{"--output-dir=d", "--output=o", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1,
     e_file_kind::by_content, 0},
    {{"--key=7", "--table=2", "a"}, e_dump_command::dump, e_dump_format::hex, 2, e_file_kind::by_content, 0},
    {{"--key=-1", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--format=xml", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--kind=txt", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"-a.dba"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"a.dba", "-"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--formats=csv", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--output=o.csv", "a"}, e_dump_command::dump, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--output=", "a"}, e_dump_command::usage_error, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--output", "o", "a"}, e_dump_command::dump, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"--help"}, e_dump_command::help, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"a.dba", "-h"}, e_dump_command::help, e_dump_format::hex, -1, e_file_kind::by_content, 0},
    {{"-x", "--version"}, e_dump_command::version, e_dump_format::hex, -1, e_file_kind::by_content, 0},
};

// The options keep pointers into *words, which the caller keeps.
e_dump_command parse(std::vector<std::string>* words, s_dump_options* options) {
  // The program name must go in before any pointer is taken, because inserting moves the strings.
  // It also stays in the caller's list, so a list can be parsed only once.
  words->insert(words->begin(), "tabdump");
  std::vector<char*> argv;
  // The loop needs a reference: a copy's characters would be gone after its turn. The array of
  // pointers itself ends with this function; only the strings stay for the options to point at.
  for (std::string& word : *words) argv.push_back(word.data());
  return parse_command_line(static_cast<int>(argv.size()), argv.data(), options);
}

// Labels a failure with its command line. An empty list gives an empty label.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += word + " ";
  return text;
}

TEST(TabdumpCommandLine, ReadsOptionsAndFilesOrRefuses) {
  for (const s_case& c : cases) {
    SCOPED_TRACE(joined(c.words));
    // New options for each row, so that nothing set by an earlier row can pass for a result of
    // this one.
    s_dump_options options;
    // A copy, because the table is const and parse changes its list. It lives to the end of the
    // turn, past the last look at options.
    std::vector<std::string> words = c.words;
    const e_dump_command command = parse(&words, &options);
    EXPECT_EQ(command, c.command);
    // A row that expected a dump and got something else has already failed above, so skipping the
    // rest hides nothing.
    if (command != e_dump_command::dump) continue;
    EXPECT_EQ(options.format, c.format);
    EXPECT_EQ(options.table, c.table);
    EXPECT_EQ(options.kind, c.kind);
    EXPECT_EQ(options.text_tables.size(), c.nb_text_tables);
  }
}

// A refusal says which word is wrong and why.
TEST(TabdumpCommandLine, NamesTheBadOption) {
  // An option given as two words is reported joined: "--table", "x" is refused as "--table=x",
  // just as the one-word form would be.
  const struct {
    std::vector<std::string> words;
    const char* error;
  } refusals[] = {
      {{"--table=300", "a"}, "--table=300: not a table ID (0 to 254)"},
      {{"--table", "x", "a"}, "--table=x: not a table ID (0 to 254)"},
      {{"--format=CSV", "a"}, "--format=CSV: not a format (text, csv, json, jsonl or hex)"},
      {{"--kind=txt", "a"}, "--kind=txt: not a kind (dbt or dba)"},
      {{"--key=k", "a"}, "--key=k: not a key (0 to 4294967295)"},
      {{"a", "--format"}, "--format: a value must follow"},
      {{"-x", "a"}, "-x: not an option (a file named so is given as ./-x)"},
      {{"--output=", "a"}, "--output=: no file named"},
      {{"--format=json"}, "no FILE given"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(joined(refusal.words));
    s_dump_options options;
    std::vector<std::string> words = refusal.words;
    EXPECT_EQ(parse(&words, &options), e_dump_command::usage_error);
    EXPECT_EQ(options.error, refusal.error);
  }
}

// 70000 is more than 16 bits hold (65535), so a key cut to a word would show up as 4464. The lone
// "-" counts as the file and not as an option, which leaves t.txt as the text table and makes text
// the format.
TEST(TabdumpCommandLine, ReadsKeyAndStandardInput) {
  s_dump_options options;
  std::vector<std::string> words = {"--key", "70000", "-", "t.txt"};
  // The checks below mean something only for a dump, so the test stops here otherwise.
  ASSERT_EQ(parse(&words, &options), e_dump_command::dump);
  EXPECT_EQ(options.key, 70000);
  EXPECT_STREQ(options.file, "-");
  EXPECT_EQ(options.format, e_dump_format::text);
}

}  // namespace
