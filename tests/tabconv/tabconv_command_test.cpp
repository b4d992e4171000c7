// The command: arguments, usage text, files created or kept, failed writes.
#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion.h"
#include "tabconv/tabconv.h"

namespace {

// Spelled out here and compared whole with EXPECT_EQ, so a change of a single space or blank line
// in the program's usage text fails the tests until this copy is changed too. help_text starts
// with the same characters, so --help has to print this text unchanged before its own lines.
const char usage_text[] =
    "TABCONV : Text to Binary table converter\n"
    "Syntax : tabconv input.txt output.dbt [ -debug ]\n"
    "\n\nInput.txt file format :\n"
    "BYTE;INT;WORD;TINY;STRING 20;FLOAT; etc... \n"
    "TABLEID 4\n"
    "CONSTR=2\nHELLO=8\nANOTHERSTR=27\n"
    "<ENDSTRING>\n"
    "// comment variables ( 1 line only )\n"
    "   28; 1028;   132; -78;Data to convert     ;4.48;\n"
    "    7; 651;   5432;  54;No tabs in string   ;1.23;\n"
    "HELLO; 651; CONSTR; 128;Using constant str  ;2.26;\n"
    "<ENDDATA>\n";

// --help lists the options beyond the usage text after it.
const std::string help_text =
    std::string(usage_text) +
    "\nOptions after the two file names:\n"
    "  -warn    show every warning (by default the first 20 are shown)\n"
    "  -nowarn  show no warning\n"
    "  -strict  any warning about a value or a line fails the run: nothing written\n";

// A table file of one 2-byte record, which a run may replace.
const std::string previous = bytes({2, 0, 7, 0, 0, 0, 0, 0, 0x41, 0x42});

std::string file_or_none(const std::string& path) {
  bool exists = false;
  const std::string contents = read_text(path, &exists);
  return exists ? contents : "<none>";
}

}  // namespace

// The input file does exist when the one-argument command runs, so what stops that run is the
// missing second name and not an unreadable input.
TEST(TabconvCommand, FewerThanTwoArgumentsPrintTheUsage) {
  TempDir dir;
  const std::vector<std::string> commands[] = {
      {"tabconv"}, {"tabconv", dir.path("in.txt")}};
  write_text(dir.path("in.txt"), usage_example);
  for (const std::vector<std::string>& words : commands) {
    SCOPED_TRACE(words.size());
    const s_command run = run_command(words);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, usage_text);
    // The directory listing has to be exactly the input: an output or a temporary file left by the
    // run would show up as an extra name.
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"in.txt"});
  }
}

// In a file name's place: --help and -h give the usage text, --version one
// line, both with status 0; any other dash word the usage text with status
// 1. Nothing is opened or created.
TEST(TabconvCommand, HelpVersionAndDashWordsInFileNamePlaces) {
  // The words hold bare file names; the loop below puts the case's own temporary directory in
  // front of them.
  struct s_case {
    std::vector<std::string> words;
    int status;
    std::string console;
  };
  const std::string version = std::string("tabconv ") + TABTOOLS_VERSION + "\n";
  // Both places are covered: a dash word as the first name and as the second. A lone "-" counts as
  // a dash word as well, and -debug in front of the file names is not taken as an option. With
  // --version first, the two file names after it are not converted.
  const s_case cases[] = {
      {{"--help"}, 0, help_text},
      {{"-h"}, 0, help_text},
      {{"--version"}, 0, version},
      {{"--version", "in.txt", "out.dbt"}, 0, version},
      {{"in.txt", "--help"}, 0, help_text},
      {{"-q", "in.txt", "out.dbt"}, 1, usage_text},
      {{"in.txt", "-o"}, 1, usage_text},
      {{"in.txt", "-"}, 1, usage_text},
      {{"-debug", "in.txt"}, 1, usage_text},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.words.front() + " " + c.words.back());
    TempDir dir;
    write_text(dir.path("in.txt"), usage_example);
    std::vector<std::string> words = {"tabconv"};
    for (const std::string& word : c.words) {
      // Dash words go to the command as they are; with the directory in front they would no longer
      // start with a dash and would pass for file names.
      words.push_back(word[0] == '-' ? word : dir.path(word));
    }
    const s_command run = run_command(words);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"in.txt"});
  }
}

// Options follow the file names while each is one; "--help" there is none
// and ends them, as any other word does.
TEST(TabconvCommand, OptionsFollowTheFileNames) {
  struct s_case {
    std::vector<std::string> extra;
    bool debug;
  };
  // The last two cases show that order matters: in "--help -debug" the scan has ended before
  // -debug is reached, so debug stays off, while in "-debug --version" it was already switched on.
  const s_case cases[] = {
      {{"-debug", "-debug"}, true},
      {{"--help"}, false},
      {{"--help", "-debug"}, false},
      {{"-debug", "--version"}, true},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.extra.front());
    TempDir dir;
    write_text(dir.path("in.txt"), usage_example);
    std::vector<std::string> words = {"tabconv", dir.path("in.txt"), dir.path("out.dbt")};
    words.insert(words.end(), c.extra.begin(), c.extra.end());
    const s_command run = run_command(words);
    EXPECT_EQ(run.status, 0);
    // rfind with position 0 can match only at the start of the text, so this asks whether the
    // console begins with the debug line. Comparing with c.debug checks both directions: the line
    // is there with debug on and absent with it off.
    EXPECT_EQ(run.console.rfind("Field 0 : type 0, length 1\n", 0) == 0, c.debug);
    EXPECT_EQ(file_or_none(dir.path("out.dbt")).size(), 107u);
  }
}

// Outputs that a run must not write: each is left byte for byte, with a
// message naming it, status 1, and no temporary file beside it.
TEST(TabconvCommand, RefusedOutputsAreLeftAlone) {
  // message_end is the part of the message that follows the output's path. It need not reach the
  // end of the line: for the input cases the text stops just before the input's name.
  struct s_case {
    const char* label;
    const char* output;
    std::string message_end;
  };
  const s_case cases[] = {
      {"the input", "in.txt", " is the same file as input "},
      {"a link to the input", "link.txt", " is the same file as input "},
      {"a text table", "table.txt",
       " looks like a text table, not a table file: nothing written (arguments swapped?)\n"},
      {"a text file", "text.dbt", " looks like a text file, not a table file: nothing written\n"},
      {"a cut table file", "cut.dbt", " is not a table file (nor a whole one): nothing written\n"},
      {"a link to no file", "dangling.dbt", " is a link to no file\n"},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_text(dir.path("in.txt"), usage_example);
    write_text(dir.path("text.dbt"), "some text\n");
    // The byte order mark is a literal of its own because a hex escape takes in every hex digit
    // after it: joined up, the B of BYTE would become part of the last escape. The mark also means
    // that a text table has to be recognised with these three bytes in front.
    write_text(dir.path("table.txt"), "\xEF\xBB\xBF" "BYTE;STRING 4;\nTABLEID 3\n");
    // previous is 8 bytes and one 2-byte record; the extra byte makes 11 in all, which is no whole
    // number of records.
    write_text(dir.path("cut.dbt"), previous + "x");
    // The link targets are relative, so they are resolved in the directory that holds the links,
    // not in the one the test runs in.
    ASSERT_EQ(::symlink("in.txt", dir.path("link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("none.dbt", dir.path("dangling.dbt").c_str()), 0);
    // Taken after all the files and links are made and before the run, so any name the run adds or
    // removes makes the lists differ.
    const std::vector<std::string> before = names_in(dir);
    const std::string output = dir.path(c.output);
    const std::string contents = file_or_none(output);
    const s_command run = run_command({"tabconv", dir.path("in.txt"), output});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.console.find(output + c.message_end), std::string::npos) << run.console;
    EXPECT_EQ(file_or_none(output), contents);
    EXPECT_EQ(names_in(dir), before);
  }
}

// Each of these runs succeeds: words after the file names that are not known options don't fail
// the conversion, they only leave debug off. In "x -debug" the x ends the options, so the -debug
// after it has no effect.
TEST(TabconvCommand, OnlyAnExactDebugSwitchTurnsDebugOn) {
  struct s_case {
    std::vector<std::string> extra;
    bool debug;
  };
  const s_case cases[] = {
      {{}, false},           {{"-debug"}, true},     {{"-debug", "more", "-x"}, true},
      {{"-DEBUG"}, false},   {{"-debugx"}, false},   {{"debug"}, false},
      {{""}, false},         {{"x", "-debug"}, false},
  };
  for (const s_case& c : cases) {
    TempDir dir;
    write_text(dir.path("in.txt"), usage_example);
    std::vector<std::string> words = {"tabconv", dir.path("in.txt"), dir.path("out.dbt")};
    words.insert(words.end(), c.extra.begin(), c.extra.end());
    // front() on an empty vector is undefined, and the first case has no extra words.
    SCOPED_TRACE(c.extra.empty() ? "no third argument" : c.extra.front());
    const s_command run = run_command(words);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console.rfind("Field 0 : type 0, length 1\n", 0) == 0, c.debug);
    EXPECT_EQ(file_or_none(dir.path("out.dbt")).size(), 107u);
  }
}

TEST(TabconvCommand, MissingInputCreatesNothing) {
  TempDir dir;
  const s_command run = run_command({"tabconv", dir.path("none.txt"), dir.path("out.dbt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "Cannot open input file " + dir.path("none.txt") + "\n");
  EXPECT_TRUE(names_in(dir).empty());
}

// Whatever makes a run fail, the previous table file stays byte for byte
// and no temporary file is left beside it.
TEST(TabconvCommand, FailedRunsKeepThePreviousOutput) {
  // A null input means that in.txt is not written at all, which gives the missing input case.
  struct s_case {
    const char* label;
    const char* input;
    std::string console_start;
  };
  const s_case cases[] = {
      {"missing input", nullptr, "Cannot open input file "},
      {"bad field line", "BYTE;bad;\n", "- Field type bad not recognised\n"},
      {"bad table ID", "BYTE;\nTABLEID 255\n", "- Line 2: TableID"},
      {"bad string section", "BYTE;\nTABLEID 1\nA=\n", "- Error while parsing strings\n"},
      {"short data line", "BYTE;WORD;\nTABLEID 1\n<ENDSTRING>\n1;2;\n3;\n", "- Line 5: 1 values"},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_text(dir.path("out.dbt"), previous);
    if (c.input != nullptr) write_text(dir.path("in.txt"), c.input);
    const s_command run = run_command({"tabconv", dir.path("in.txt"), dir.path("out.dbt")});
    EXPECT_EQ(run.status, 1);
    // Only the start is compared, as the messages go on with paths or details. substr from
    // position 0 accepts a console shorter than the expected start, which then simply compares
    // unequal.
    EXPECT_EQ(run.console.substr(0, c.console_start.size()), c.console_start);
    EXPECT_EQ(file_or_none(dir.path("out.dbt")), previous);
    const std::vector<std::string> expected_files =
        c.input == nullptr ? std::vector<std::string>{"out.dbt"}
                           : std::vector<std::string>{"in.txt", "out.dbt"};
    EXPECT_EQ(names_in(dir), expected_files);
  }
}

TEST(TabconvCommand, CompleteRunReplacesThePreviousOutput) {
  TempDir dir;
  write_text(dir.path("out.dbt"), previous);
  write_text(dir.path("in.txt"), usage_example);
  const s_command run = run_command({"tabconv", dir.path("in.txt"), dir.path("out.dbt")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(file_or_none(dir.path("out.dbt")).size(), 107u);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"in.txt", "out.dbt"}));
}

TEST(TabconvCommand, OutputThatCannotBeCreated) {
  TempDir dir;
  write_text(dir.path("in.txt"), usage_example);
  // None of the parent directories exist, so neither the output nor a temporary file beside it can
  // be created. The message is expected to give the path as the user typed it.
  const std::string output = dir.path("no/such/dir/out.dbt");
  const s_command run = run_command({"tabconv", dir.path("in.txt"), output});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "Cannot open output file " + output + "\n");
}

// /dev/full opens normally and then refuses the data with "no space left". The console must hold
// the error alone, without the summary line of a successful run.
TEST(TabconvCommand, FailedWritesAreReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  write_text(dir.path("in.txt"), usage_example);
  const s_command run = run_command({"tabconv", dir.path("in.txt"), "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "Cannot write output file /dev/full\n");
}

// A file-size limit cuts the table file at each of these sizes; the run
// fails, names the file and leaves the previous one and nothing else.
TEST(TabconvCommand, WritesCutByAFileSizeLimit) {
  // The limit holds for the whole process, so the old value is kept and put back right after each
  // conversion, before the checks.
  struct ::rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write call fails instead and the converter gets to report it.
  void (*saved_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  // The full table is 107 bytes: 8 and then three records of 33. So 8 stops before the first
  // record, 40 is one byte short of its end at 41, 106 lacks the last byte, and 107 is just
  // enough.
  for (const rlim_t limit : {0, 1, 8, 40, 106, 107}) {
    SCOPED_TRACE(limit);
    TempDir dir;
    write_text(dir.path("in.txt"), usage_example);
    write_text(dir.path("out.dbt"), previous);
    char* text = nullptr;
    std::size_t size = 0;
    // The console is kept in memory, where the file-size limit doesn't reach it, so messages still
    // arrive at limit 0.
    std::FILE* console = ::open_memstream(&text, &size);
    ASSERT_NE(console, nullptr);
    const std::string input = dir.path("in.txt");
    const std::string output = dir.path("out.dbt");
    struct ::rlimit cut = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, since an ordinary process
    // could not raise it again.
    cut.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
    const int status = run_conversion(input.c_str(), output.c_str(), false, console);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The stream sets text and size when it is flushed or closed, so they may be read only after
    // this. The buffer then belongs to the test, which copies and frees it.
    std::fclose(console);
    const std::string printed(text, size);
    std::free(text);
    const bool whole = limit >= 107;
    EXPECT_EQ(status, whole ? 0 : 1);
    EXPECT_EQ(printed.rfind("Cannot write output file " + output + "\n", 0) == 0, !whole);
    EXPECT_EQ(file_or_none(output).size(), whole ? 107u : previous.size());
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"in.txt", "out.dbt"}));
  }
  std::signal(SIGXFSZ, saved_handler);
}

TEST(TabconvCommand, DevicesAreWrittenDirectly) {
  if (!std::filesystem::exists("/dev/null")) GTEST_SKIP() << "no /dev/null here";
  TempDir dir;
  write_text(dir.path("in.txt"), usage_example);
  const s_command run = run_command({"tabconv", dir.path("in.txt"), "/dev/null"});
  EXPECT_EQ(run.status, 0);
  // The total in the summary is 8 bytes plus 3 entries of 33 bytes, 107, although nothing can be
  // read back from the device.
  EXPECT_EQ(run.console,
            dir.path("in.txt") +
                " => /dev/null\n"
                "Table 4 : 6 Fields, 33 Byte, 3 Strings, 3 Entries => 107 bytes written\n");
}

TEST(TabconvCommand, UnreadableInputIsReported) {
  TempDir dir;
  // A directory in the input's place can be opened for reading on Linux, and only the first read
  // fails. That is why the message says "Cannot read" and not "Cannot open".
  std::filesystem::create_directory(dir.path("in.txt"));
  const s_command run = run_command({"tabconv", dir.path("in.txt"), dir.path("out.dbt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "Cannot read input file " + dir.path("in.txt") + "\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"in.txt"});
}

TEST(TabconvCommand, ConsoleThatCannotBeFlushedFailsTheRun) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // A writable array, because argtable holds plain char pointers and a string literal can't be
  // assigned to one. The null entry ends the table as it does in main.
  char name[] = "tabconv";
  char* argtable[] = {name, nullptr};
  EXPECT_EQ(tabconv_main(1, argtable, full), 1);
  std::fclose(full);
}

// Nothing of one run is left for the next: here neither the constants nor
// the counts of the first.
TEST(TabconvCommand, EveryRunStartsAfresh) {
  TempDir dir;
  const s_conversion first = convert_in(dir, usage_example, true);
  EXPECT_EQ(first.status, 0);
  // This table defines no constants, so HELLO has no value here and its byte is expected to be 0.
  // The summary has to count 0 strings and 1 entry, with nothing added from the run before.
  const s_conversion second = convert_in(dir, "BYTE;\nTABLEID 1\n<ENDSTRING>\nHELLO;\n");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.output, bytes({1, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(second.console,
            dir.path("in.txt") + " => " + dir.path("out.dbt") +
                "\nTable 1 : 1 Fields, 1 Byte, 0 Strings, 1 Entries => 9 bytes written\n");
}

// Into an open stream the run writes the table file's bytes and prints the
// transcript it prints for a file of that name, and closes the stream; a
// failed run leaves the file's check to its caller, and says what it says
// for a file.
TEST(TabconvCommand, ConvertsIntoAnOpenStream) {
  const std::string tables[] = {usage_example, "BYTE;WORD;\nTABLEID 2\n<ENDSTRING>\n1;2;\n3;4;\n",
                                "BYTE;\nTABLEID\n", "BYTE;\nTABLEID 1\n<ENDSTRING>\n1;\n;\n"};
  for (const std::string& text : tables) {
    SCOPED_TRACE(text);
    TempDir dir;
    // This run also writes in.txt, which is opened again below, so both conversions read the same
    // bytes.
    const s_conversion through_file = convert_in(dir, text);
    std::FILE* input = std::fopen(dir.path("in.txt").c_str(), "rb");
    ASSERT_NE(input, nullptr);
    char* written = nullptr;
    std::size_t size = 0;
    std::FILE* output = open_memstream(&written, &size);
    ASSERT_NE(output, nullptr);
    Console console;
    Console diagnostics;
    s_tabconv_options options;
    // Diagnostics get a stream of their own, so they can be compared apart from the console text.
    options.diagnostics = diagnostics.stream();
    const std::string name = dir.path("out.dbt");
    // The output is not closed here, because the call closes it; that also makes written and size
    // valid. The name is passed for the messages, and the input stays the caller's to close.
    const int status =
        convert_stream(input, dir.path("in.txt").c_str(), output, name.c_str(), options, console.stream());
    std::fclose(input);
    EXPECT_EQ(status, through_file.status);
    EXPECT_EQ(console.text(), through_file.console);
    EXPECT_EQ(diagnostics.text(), through_file.diagnostics);
    // After a failed run the stream may hold part of a table, so its bytes are compared only on
    // success. The buffer is freed in both cases.
    if (status == 0) {
      EXPECT_EQ(std::string(written, size), through_file.output);
    }
    std::free(written);
  }
}

TEST(TabconvCommand, ConvertsAnOpenStream) {
  TempDir dir;
  const std::string text = usage_example;
  std::FILE* input = std::tmpfile();
  ASSERT_NE(input, nullptr);
  std::fwrite(text.data(), 1, text.size(), input);
  // Needed for two reasons: reading has to begin at the first byte, and C requires a reposition
  // between writing to a stream and reading from it.
  std::rewind(input);
  Console console;
  const std::string output = dir.path("out.dbt");
  // An open stream has no path to show, so the name given here appears in the summary where the
  // input file's path would be.
  EXPECT_EQ(convert_stream(input, "memory", output.c_str(), false, console.stream()), 0);
  std::fclose(input);
  EXPECT_EQ(console.text(),
            "memory => " + output +
                "\nTable 4 : 6 Fields, 33 Byte, 3 Strings, 3 Entries => 107 bytes written\n");
  EXPECT_EQ(file_or_none(output).size(), 107u);
}
