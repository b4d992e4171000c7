// tabdiff's command line: the words it takes, and its exit statuses as the
// program gives them, with what each stream then carries.
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabdiff/command_line.h"
#include "temp_dir.h"
#include "tests/tabdiff/diff_files.h"

namespace {

// The words and the options that point into them, kept together.
struct s_parsed {
  // Owns the characters that options points to, so it must not be altered once the words are
  // parsed.
  std::vector<std::string> words;
  // Holds pointers into words and is valid only as long as this object keeps them in place.
  s_diff_options options;
  e_diff_command command;
};

// Returns the struct on the heap, so handing it to the caller moves a pointer and leaves the
// strings where the options point. The usage_error set at the start is overwritten by the parser's
// answer.
std::unique_ptr<s_parsed> parse(const std::vector<std::string>& words) {
  std::unique_ptr<s_parsed> parsed(new s_parsed{words, {}, e_diff_command::usage_error});
  // The program name takes the place of argv[0]. It has to go in before the pointers are
  // collected, because inserting shifts the strings and would leave earlier pointers stale.
  parsed->words.insert(parsed->words.begin(), "tabdiff");
  std::vector<char*> argv;
  for (std::string& word : parsed->words) argv.push_back(word.data());
  parsed->command = parse_command_line(static_cast<int>(argv.size()), argv.data(), &parsed->options);
  return parsed;
}

TEST(TabdiffCommandLine, WordsAndWhatTheyAskFor) {
  struct s_words_case {
    std::vector<std::string> words;
    e_diff_command command;
  };
  // Standard input ("-") can be one side, but not both, and not a text table. Options may stand
  // between the files. Table numbers end at 254 and are decimal, so 255, an empty number and 0x1
  // are refused. With --version first, the bad option after it no longer matters.
  const s_words_case cases[] = {
      {{"a", "b"}, e_diff_command::diff},
      {{"a", "b", "t.txt", "u.txt"}, e_diff_command::diff},
      {{"-", "b"}, e_diff_command::diff},
      {{"a", "-"}, e_diff_command::diff},
      {{"--format=jsonl", "a", "--table=254", "b", "--quiet", "--summary"}, e_diff_command::diff},
      {{"a", "b", "--help"}, e_diff_command::help},
      {{"-h"}, e_diff_command::help},
      {{"--version", "--bad"}, e_diff_command::version},
      {{"a"}, e_diff_command::usage_error},
      {{}, e_diff_command::usage_error},
      {{"-", "-"}, e_diff_command::usage_error},
      {{"a", "b", "-"}, e_diff_command::usage_error},
      {{"--format=csv", "a", "b"}, e_diff_command::usage_error},
      {{"--table=255", "a", "b"}, e_diff_command::usage_error},
      {{"--table=", "a", "b"}, e_diff_command::usage_error},
      {{"--table=0x1", "a", "b"}, e_diff_command::usage_error},
      {{"--quiet=1", "a", "b"}, e_diff_command::usage_error},
      {{"-x", "a", "b"}, e_diff_command::usage_error},
      {{"--git", "a", "b"}, e_diff_command::usage_error},
  };
  for (const s_words_case& c : cases) {
    // The words joined together, to tell the cases apart in a failure message.
    std::string shown;
    for (const std::string& word : c.words) shown += word + " ";
    EXPECT_EQ(parse(c.words)->command, c.command) << shown;
  }
}

TEST(TabdiffCommandLine, GitGivesSevenWordsOrNineAfterARename) {
  // After --git come the text tables, here one, then git's seven words: name, old file, its hash
  // and mode, new file, its hash and mode. The old file is a temporary copy, so the name shown to
  // the user is taken from the first of the seven.
  const auto changed =
      parse({"--git", "t.txt", "p.dba", "/tmp/x_p.dba", "abc", "100644", "p.dba", "def", "100644"});
  // Stops the test here if the words were refused, since the options are then not worth checking.
  ASSERT_EQ(changed->command, e_diff_command::diff);
  EXPECT_STREQ(changed->options.old_file, "/tmp/x_p.dba");
  EXPECT_STREQ(changed->options.new_file, "p.dba");
  EXPECT_STREQ(changed->options.git_old_name, "p.dba");
  EXPECT_STREQ(changed->options.git_new_name, "p.dba");
  // Has to be an ASSERT, because the next line reads element 0.
  ASSERT_EQ(changed->options.text_tables.size(), 1u);
  EXPECT_STREQ(changed->options.text_tables[0], "t.txt");

  // For an added file git gives /dev/null as the old side and "." for its hash and mode. That is
  // exactly seven words, so no text table is left over.
  const auto added = parse({"--git", "p.dba", "/dev/null", ".", ".", "p.dba", "def", "100644"});
  ASSERT_EQ(added->command, e_diff_command::diff);
  EXPECT_STREQ(added->options.old_file, "/dev/null");
  EXPECT_TRUE(added->options.text_tables.empty());

  // A rename adds two words, the new name and the similarity text. Nine words could also be two
  // text tables and a plain change; the names expected below show that these are read as a rename.
  const auto renamed = parse({"--git", "a.dba", "/tmp/x_a.dba", "abc", "100644", "b.dba", "def", "100644",
                              "b.dba", "similarity index 90%\nrename from a.dba\nrename to b.dba\n"});
  ASSERT_EQ(renamed->command, e_diff_command::diff);
  EXPECT_STREQ(renamed->options.git_old_name, "a.dba");
  EXPECT_STREQ(renamed->options.git_new_name, "b.dba");
  EXPECT_STREQ(renamed->options.new_file, "b.dba");
}

struct s_program_run {
  // The exit status, or -1 when the program did not end by exiting, for example on a signal.
  int status;
  std::string out;
  std::string err;
};

// Runs the built program through the shell, so arguments may hold redirections. Standard output is
// sent to a file only when the arguments contain no '>' of their own; standard error is captured
// either way.
s_program_run run_program(const TempDir& dir, const std::string& arguments) {
  // Arguments may send standard output elsewhere themselves.
  const std::string out = arguments.find('>') == std::string::npos ? " > " + dir.path("out") : "";
  const std::string command =
      std::string(TABDIFF_PATH) + " " + arguments + out + " 2> " + dir.path("err");
  // Empties the file left by the run before. When the arguments redirect output elsewhere, the
  // read below then finds an empty text and not an old one.
  write_text(dir.path("out"), "");
  const int result = std::system(command.c_str());
  // The result of system is a wait status, not an exit status, and has to be unpacked first.
  return {WIFEXITED(result) ? WEXITSTATUS(result) : -1, read_text(dir.path("out")),
          read_text(dir.path("err"))};
}

// 0 same, 1 different, 2 trouble; with --git 0 whenever compared. Trouble
// gives no verdict on standard output, and a message names the file.
TEST(TabdiffExitStatus, SameDifferentAndTrouble) {
  TempDir dir;
  write_text(dir.path("a.dba"), archive_bytes({{4, 0, "ab"}, {4, 1, "cd"}}));
  write_text(dir.path("b.dba"), archive_bytes({{4, 0, "ab"}, {4, 1, "ce"}}));
  // The whole archive is 16 + 2 * (6 + 2) = 32 bytes, so 29 ends inside the second entry's header.
  // As a table file it would have record length 2 and 21 bytes after the 8 of the header, which
  // does not divide. At 30 bytes, 22 remain, or 11 records of 2, hence the separate case below.
  write_text(dir.path("cut.dba"), archive_bytes({{4, 0, "ab"}, {4, 1, "cd"}}).substr(0, 29));
  // Cut where it still reads whole as a table file of table 0.
  write_text(dir.path("short.dba"), archive_bytes({{4, 0, "ab"}, {4, 1, "cd"}}).substr(0, 30));
  write_text(dir.path("bad.txt"), "NOTYPE;\nTABLEID 4\n<ENDSTRING>\n");
  const std::string a = dir.path("a.dba");
  const std::string b = dir.path("b.dba");
  const std::string cut = dir.path("cut.dba");
  // The first four of git's seven words, with a as the old file. Each case adds the new file, its
  // hash and its mode.
  const std::string git_tail = " x.dba " + a + " abc 100644 ";
  struct s_status_case {
    std::string arguments;
    int status;
    bool out;         // something on standard output
    std::string err;  // a piece of standard error ("" for nothing there)
  };
  // The files are shared by all cases, so none may change them. The last one names b.dba as output
  // with >>, because a plain > would make the shell empty the file before the program starts.
  const std::vector<s_status_case> cases = {
      {a + " " + a, 0, true, ""},
      {a + " " + b, 1, true, ""},
      {"--quiet " + a + " " + b, 1, false, ""},
      {"- " + b + " < " + a, 1, true, ""},
      {a + " - < " + a, 0, true, ""},
      {"--help", 0, true, ""},
      {"--version", 0, true, ""},
      {"", 2, false, "Syntax : tabdiff"},
      {"--bad " + a + " " + b, 2, false, "Syntax : tabdiff"},
      {"- - < " + a, 2, false, "Syntax : tabdiff"},
      {a + " " + dir.path("none.dba"), 2, false, "none.dba: No such file or directory"},
      {a + " " + dir.path(""), 2, false, "Is a directory"},
      {a + " /dev/zero", 2, false, "/dev/zero is not a file or a pipe"},
      {cut + " " + a, 2, false, "Damaged archive " + cut},
      {cut + " " + cut, 2, false, "Damaged archive " + cut},
      {dir.path("short.dba") + " " + a, 2, false, "short.dba: reads whole as a table file, but is named as an archive"},
      {a + " " + b + " " + dir.path("bad.txt"), 2, false, "Error reading the Field structure"},
      {a + " " + b + " " + dir.path("none.txt"), 2, false, "Cannot open text table"},
      {"--git" + git_tail + b + " def 100644", 0, true, ""},
      {"--git" + git_tail + a + " def 100644", 0, true, ""},
      {"--git x.dba /dev/null . . " + a + " def 100644", 0, true, ""},
      {"--git" + git_tail + cut + " def 100644", 2, false, "Damaged archive"},
      {a + " " + b + " > /dev/full", 2, false, "standard output: No space left on device"},
      {a + " " + b + " >> " + b, 2, false, "b.dba: is the standard output; nothing compared"},
  };
  for (const s_status_case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const s_program_run run = run_program(dir, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(!run.out.empty(), c.out) << run.out;
    // An empty piece demands silence on standard error. It needs its own branch, since find("")
    // succeeds on any text.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
  }
}

}  // namespace
