// Tests of the command-line helpers, the output checks and the table-file test.
#include "common/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/safe_file.h"
#include "common/table_file.h"
#include "common_files.h"
#include "console.h"

namespace {

// Runs the command-line helpers, the output check and the table-file test on real files, links,
// devices and descriptors, and compares their exact messages. Most tests walk a table of cases and
// name the case in a SCOPED_TRACE. Messages are caught in a Console, whose stream is handed to the
// helper in place of standard output. Where the outcome depends on the user's rights, the check
// runs in a child process and reports through its exit status.
s_kind_check any_kind(const char*) { return {true, 0}; }

// In order: the test of an existing output's kind, the message for a file of another kind, and the
// message for one that cannot be written.
const s_output_rules table_rules = {table_file_check, "not a table: %s\n", "cannot write: %s\n"};

}  // namespace

TEST(CommandLine, FileNamePlacesDecideHelpVersionAndRefusals) {
  struct s_case {
    std::vector<std::string> words;
    int end;  // places of file names end here; -1: after the last word
    e_command command;
  };
  // The first word with a leading dash decides: "-q --help" is refused, while "--help -q" gives
  // help. The match is exact, so "--HELP" and "--version=1" are refused, as is a lone "-". With
  // end 3, the word at index 3 is no file-name place and is not judged.
  const s_case cases[] = {
      {{"p"}, -1, e_command::run},
      {{"p", "a", "b"}, -1, e_command::run},
      {{"p", "--help"}, -1, e_command::help},
      {{"p", "-h"}, -1, e_command::help},
      {{"p", "a", "--help", "-q"}, -1, e_command::help},
      {{"p", "--version", "a"}, -1, e_command::version},
      {{"p", "-q", "--help"}, -1, e_command::refused},
      {{"p", "a", "-"}, -1, e_command::refused},
      {{"p", "--version=1"}, -1, e_command::refused},
      {{"p", "--HELP"}, -1, e_command::refused},
      {{"p", "./-name", "a-b"}, -1, e_command::run},
      {{"p", "a", "b", "-debug"}, 3, e_command::run},
      {{"p", "a", "b", "--help"}, 3, e_command::run},
  };
  for (const s_case& c : cases) {
    // The argument table needs writable char pointers. They are taken once the copies are
    // complete, so no later growth of the vector can move the strings.
    std::vector<std::string> copies = c.words;
    std::vector<char*> argtable;
    for (std::string& word : copies) argtable.push_back(word.data());
    SCOPED_TRACE(copies.back());
    const int end = c.end < 0 ? static_cast<int>(argtable.size()) : c.end;
    EXPECT_EQ(read_command(end, argtable.data()), c.command);
  }
}

TEST(CommandLine, VersionLine) {
  Console console;
  print_version(console.stream(), "tabpack");
  EXPECT_EQ(console.text(), std::string("tabpack ") + TABTOOLS_VERSION + "\n");
}

// A block lost long before the final flush fails the run as well.
TEST(CommandLine, ExitStatusCountsEveryLostWrite) {
  std::FILE* full = std::fopen("/dev/full", "w");
  std::FILE* null = std::fopen("/dev/null", "w");
  ASSERT_NE(full, nullptr);
  ASSERT_NE(null, nullptr);
  // At 64 KiB the block is larger than a usual stdio buffer, so the write fails inside fwrite, and
  // by the time of exit_status only the stream's error flag may still tell of it.
  const std::string block(1 << 16, 'x');
  std::fwrite(block.data(), 1, block.size(), full);
  std::fwrite(block.data(), 1, block.size(), null);
  EXPECT_EQ(exit_status(true, full), 1);
  EXPECT_EQ(exit_status(true, null), 0);
  EXPECT_EQ(exit_status(false, null), 1);
  std::fclose(full);
  std::fclose(null);
}

TEST(CommandLine, OutputsThatMustNotBeWritten) {
  TempDir dir;
  const std::string input = dir.path("in.txt");
  write_text(input, "a text table");
  write_text(dir.path("text"), "not a table file");
  // The header gives record length 2. One data byte after it is half a record, so this is no table
  // file; the two bytes of table.dbt make one whole record. The explicit lengths keep the zero
  // bytes in the strings.
  write_text(dir.path("cut.dbt"), std::string("\x02\x00\x01\x00\x00\x00\x00\x00\x41", 9));
  write_text(dir.path("table.dbt"), std::string("\x02\x00\x01\x00\x00\x00\x00\x00\x41\x42", 10));
  write_text(dir.path("empty"), "");
  ASSERT_EQ(::link(input.c_str(), dir.path("hard").c_str()), 0);
  ASSERT_EQ(::symlink("in.txt", dir.path("soft").c_str()), 0);
  ASSERT_EQ(::symlink("none", dir.path("dangling").c_str()), 0);
  Console console;
  // Opening this path reaches the file behind the console's descriptor, so the check must compare
  // file identities, not names.
  const std::string console_path = "/proc/self/fd/" + std::to_string(::fileno(console.stream()));
  std::FILE* input_stream = std::fopen(input.c_str(), "rb");
  ASSERT_NE(input_stream, nullptr);
  const std::string input_fd = "/proc/self/fd/" + std::to_string(::fileno(input_stream));
  struct s_case {
    std::string output;
    std::string message;  // empty: allowed
  };
  const s_case cases[] = {
      {input, "Output file " + input + " is the same file as input in\n"},
      {dir.path("hard"), "Output file " + dir.path("hard") + " is the same file as input in\n"},
      {dir.path("soft"), "Output file " + dir.path("soft") + " is the same file as input in\n"},
      {input_fd, "Output file " + input_fd + " is the same file as input in\n"},
      {console_path, "Output file " + console_path + " is the standard output\n"},
      {dir.path("dangling"), "Output file " + dir.path("dangling") + " is a link to no file\n"},
      {dir.path("text"), "not a table: " + dir.path("text") + "\n"},
      {dir.path("cut.dbt"), "not a table: " + dir.path("cut.dbt") + "\n"},
      {dir.path("table.dbt"), ""},
      {dir.path("empty"), ""},
      {dir.path("absent"), ""},
      {"/dev/null", ""},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.output);
    Console messages;
    // /dev/null is an input here and also an allowed output in the last case: the same-file rule
    // does not apply to it.
    const std::vector<s_input_file> inputs = {{"/dev/null", file_id("/dev/null")},
                                              {"in", file_id(input_stream)}};
    // The console of the check is the one whose path the case may name.
    std::FILE* sink = c.output == console_path ? console.stream() : messages.stream();
    // The check may only look: the output must hold the same bytes afterwards, whether it was
    // allowed or refused.
    const std::string before = read_text(c.output);
    EXPECT_EQ(output_allowed(c.output.c_str(), inputs, sink, table_rules), c.message.empty());
    EXPECT_EQ((sink == console.stream() ? console : messages).text(), c.message);
    // The console holds exactly the message, as checked above.
    if (sink != console.stream()) {
      EXPECT_EQ(read_text(c.output), before);
    }
  }
  std::fclose(input_stream);
}

TEST(CommandLine, AFileTheUserMayNotWriteIsRefused) {
  TempDir dir;
  // The child may run as another user, who must be able to reach the file; otherwise the
  // directory's mode, not the file's, would cause the refusal.
  ASSERT_EQ(::chmod(dir.path("").c_str(), 0777), 0);
  const std::string output = dir.path("out.dbt");
  write_text(output, "");
  ASSERT_EQ(::chmod(output.c_str(), 0444), 0);
  const int status = as_unprivileged_user(
      [](const std::string& path) {
        // The console is made in the child, which reports by exit status: 0 only for a refusal
        // with the exact message. The lambda captures nothing, as it must convert to a plain
        // function pointer.
        Console console;
        const s_output_rules rules = {any_kind, "%s", "cannot write: %s\n"};
        const bool allowed = output_allowed(path.c_str(), {}, console.stream(), rules);
        ::_exit(!allowed && console.text() == "cannot write: " + path + "\n" ? 0 : 1);
      },
      output);
  EXPECT_EQ(status, 0);
}

TEST(TableFile, TellsTableFilesFromOtherFiles) {
  struct s_case {
    const char* label;
    std::string bytes;
    bool table;
  };
  // Record length 3, table 5. Six bytes after it are two records; four are one record and a
  // leftover byte. The text table fails the same way: its first bytes "BY" read as length 0x5942,
  // or 22850, with only 30 bytes following.
  const std::string header("\x03\x00\x05\x00\x00\x00\x00\x00", 8);
  const s_case cases[] = {
      {"header alone", header, true},
      {"two records", header + "abcdef", true},
      {"a cut record", header + "abcd", false},
      {"record length 0", std::string("\x00\x00\x05\x00\x00\x00\x00\x00", 8), false},
      {"a cut header", header.substr(0, 7), false},
      {"empty", "", false},
      {"a text table", "BYTE;\nTABLEID 1\n<ENDSTRING>\n<ENDDATA>\n", false},
  };
  TempDir dir;
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    write_text(dir.path("file"), c.bytes);
    EXPECT_EQ(is_table_file(dir.path("file").c_str()), c.table);
  }
  EXPECT_FALSE(is_table_file(dir.path("absent").c_str()));
  EXPECT_FALSE(is_table_file(dir.path("").c_str()));
}

TEST(CommandLine, RunOutOfMemoryEndsTheRunWithItsMessage) {
  struct s_case {
    const char* label;
    const char* reading;
    int status;
    bool throws;
    std::string message;
  };
  const s_case cases[] = {
      {"the file named", "in.txt", 1, true, "Out of memory reading in.txt\n"},
      {"no file known", nullptr, 2, true, "Out of memory\n"},
      {"a run that has its memory", "in.txt", 1, false, ""},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string target = dir.path("out.dbt");
    write_text(target, "previous");
    Console console;
    // The temporary file of a write under way goes with the unwinding.
    const auto job = [&] {
      // The throw comes after the write and before the commit, so the target must keep "previous"
      // and no temporary file may remain. Status 3 marks a failure of the job itself, apart from
      // the expected 1 and 2.
      SafeFile file;
      if (file.open(target.c_str()) != e_open_result::ok || !file.write("new", 3)) return 3;
      if (c.throws) throw std::bad_alloc();
      return file.commit() ? 0 : 3;
    };
    EXPECT_EQ(run_within_memory(job, console.stream(), c.reading, c.status), c.throws ? c.status : 0);
    EXPECT_EQ(console.text(), c.message);
    EXPECT_EQ(read_text(target), c.throws ? "previous" : "new");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.dbt"});
  }
}

TEST(CommandLine, AFileThatCannotBeCheckedForLackOfResourcesIsNotCalledOfAnotherKind) {
  struct s_case {
    const char* label;
    int error;
    std::string console;
    std::string diagnostics;
  };
  const s_case cases[] = {
      {"memory", ENOMEM, "Out of memory reading OUT\n", ""},
      {"descriptors", EMFILE, "cannot write: OUT\n", "prog: OUT: " + std::string(std::strerror(EMFILE)) + "\n"},
  };
  TempDir dir;
  // Not empty, since an empty output is allowed without being a table file and would not show the
  // kind check's answer.
  const std::string output = dir.path("out.dbt");
  write_text(output, "any bytes");
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    Console console;
    Console diagnostics;
    // Static, so that the lambda below can read it without a capture and still convert to a
    // function pointer.
    static int error;
    error = c.error;
    s_output_rules rules = {[](const char*) { return kind_check(false, error); }, "not a table: %s\n",
                            "cannot write: %s\n"};
    rules.program = "prog";
    rules.diagnostics = diagnostics.stream();
    EXPECT_FALSE(output_allowed(output.c_str(), {}, console.stream(), rules));
    // The case table writes OUT for the path, which is known only once the directory exists.
    auto named = [&](std::string text) {
      for (std::size_t at; (at = text.find("OUT")) != std::string::npos;) text.replace(at, 3, output);
      return text;
    };
    EXPECT_EQ(console.text(), named(c.console));
    EXPECT_EQ(diagnostics.text(), named(c.diagnostics));
  }
}

TEST(CommandLine, KindCheckKeepsOnlyResourceErrors) {
  // An error counts only beside a negative answer, and only if it tells of lacking resources:
  // ENOENT is dropped, ENFILE kept.
  EXPECT_TRUE(kind_check(true, ENOMEM).of_kind);
  EXPECT_EQ(kind_check(true, ENOMEM).resource_error, 0);
  EXPECT_EQ(kind_check(false, ENOENT).resource_error, 0);
  EXPECT_EQ(kind_check(false, ENFILE).resource_error, ENFILE);
}
