// What the author is told, case by case: the transcript on the console byte
// for byte, the lines on the diagnostic stream, the status and the file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion.h"

namespace {

// Stands for a file that does not exist, which keeps it apart from an existing but empty file. No
// expected file may consist of exactly this text.
constexpr char none[] = "<none>";

// A table file header: record length and table ID.
std::string header(int length, int table) {
  // The length is split low byte first: 20 gives 20, 0 and would give 0, 1 for 256. The table ID
  // has one byte, followed by five zeros.
  return bytes({length & 0xFF, length >> 8, table, 0, 0, 0, 0, 0});
}

// The paths stay as the marks $IN and $OUT, because the cases are built before their temporary
// directories exist; replaced() fills them in later.
std::string summary(const std::string& counts) {
  return "$IN => $OUT\nTable " + counts + " bytes written\n";
}

std::string replaced(std::string text, const std::string& input, const std::string& output) {
  // Each pass skips the path it has just inserted, so a path that contains the mark cannot make
  // the loop run forever. The second pass does look through the inserted input path, which
  // therefore must not contain $OUT.
  for (std::size_t at = text.find("$IN"); at != std::string::npos; at = text.find("$IN", at)) {
    text.replace(at, 3, input);
    at += input.size();
  }
  for (std::size_t at = text.find("$OUT"); at != std::string::npos; at = text.find("$OUT", at)) {
    text.replace(at, 4, output);
    at += output.size();
  }
  return text;
}

std::string file_or_none(const std::string& path) {
  bool exists = false;
  const std::string contents = read_text(path, &exists);
  return exists ? contents : none;
}

// Makes count one-byte records under a complete header and with an end line, so that the number of
// records is the one thing left to warn about.
std::string many_lines(int count) {
  std::string text = "BYTE;\nTABLEID 1\n<ENDSTRING>\n";
  for (int i = 0; i < count; ++i) text += "7;\n";
  return text + "<ENDDATA>\n";
}

// Only the beginning of the usage text is compared, so the rest of it can change without touching
// these cases.
const char usage_start[] = "TABCONV : Text to Binary table converter\n";
const char fields_4[] = "BYTE;STRING 10;INT;INT;\nTABLEID 5\n<ENDSTRING>\n";

// One run of the command and everything it should leave behind. The order of the members matters,
// since the cases are written as plain brace lists; the last two have defaults and can be left
// out.
struct s_case {
  const char* label;
  std::string input;
  // These words follow the input and output paths on the command line.
  std::vector<std::string> options;
  std::string console;  // exact, or the usage text's start for "usage"
  // One entry for each expected line, in order and without its line feed. An empty list demands
  // that nothing at all is written to the diagnostic stream.
  std::vector<std::string> diagnostics;
  int status;
  std::string file;  // the output's bytes afterwards, or none
  // For a run that must not touch an older file, give the same bytes here and in file.
  std::string existing = none;  // the output's bytes before the run
  // A name is placed in the case's temporary directory, while a text that starts with '/' is used
  // as it stands. It must not be empty, since its first character is examined.
  std::string output = "out.dbt";
};

std::vector<s_case> cases() {
  // A BYTE keeps the low eight bits, so 300 is stored as 300 - 256 = 44.
  const std::string record_300 = header(1, 1) + bytes({44});
  // The line "1;;3;4;5;" has an empty second cell that is skipped, so the remaining values move
  // up: the STRING 10 field gets "3" and the two INT fields get 4 and 5. Four values fill four
  // fields, so the line is not reported as short and the warning is the only sign of the shift.
  const std::string shifted = header(20, 5) + bytes({1, '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                      4, 0, 0, 0, 5, 0, 0, 0});
  const std::string byte_300 = "BYTE;\nTABLEID 1\n<ENDSTRING>\n300;\n<ENDDATA>\n";
  // The numbers after the path are the line and the column of the value, both counted from 1. In
  // "1;;3;4;5;" the value 3 is therefore at 4:4.
  const std::string warning_300 = "$IN:4:1: warning: field 1 (BYTE): 300 stored as 44";
  // With -strict a warning turns into status 1 and the output is not written; a file that was
  // there before keeps its bytes.
  const std::string strict_line = "- 1 warnings with -strict: $OUT not written\n";
  const std::string one_byte = summary("1 : 1 Fields, 1 Byte, 0 Strings, 1 Entries => 9");
  // Some expected bytes need working out. "hello" with its line feed fills six of the nine bytes
  // of a STRING 8. The DWORD 4294967295 ends at 2147483647, stored as FF FF FF 7F. STRING 2 keeps
  // 'a' and C3, the first half of a two-byte UTF-8 character. The byte order mark is a separate
  // literal because a hex escape would swallow the B of BYTE. Unknown types appear raw on the
  // console but with escapes such as \x09 in the warning.
  std::vector<s_case> all = {
      {"-strict with two dashes", byte_300, {"--strict"}, strict_line, {warning_300}, 1, none},
      {"-strict after an ignored argument", byte_300, {"extra", "-strict"}, strict_line,
       {"tabconv: argument extra ignored", warning_300}, 1, none},
      {"-Strict refused", byte_300, {"-Strict"}, "usage",
       {"tabconv: -Strict: unknown option, did you mean -strict?"}, 1, none},
      {"-strict keeps the previous file", byte_300, {"-strict"}, strict_line, {warning_300}, 1,
       header(1, 1) + "x", header(1, 1) + "x"},
      {"warned by default, stored as the Part says", byte_300, {}, one_byte, {warning_300}, 0,
       record_300},
      {"-nowarn", byte_300, {"-nowarn"}, one_byte, {}, 0, record_300},
      {"an argument ignored with a note", byte_300, {"-nowarn", "-DEBUG"}, one_byte,
       {"tabconv: argument -DEBUG ignored"}, 0, record_300},
      {"an empty cell", std::string(fields_4) + "1;;3;4;5;\n<ENDDATA>\n", {},
       summary("5 : 4 Fields, 20 Byte, 0 Strings, 1 Entries => 28"),
       {"$IN:4:4: warning: field 2 (STRING 10) took the next value, 3: an empty value was "
        "skipped (;;)"},
       0, shifted},
      {"an empty cell with -strict", std::string(fields_4) + "1;;3;4;5;\n<ENDDATA>\n", {"-strict"},
       strict_line,
       {"$IN:4:4: warning: field 2 (STRING 10) took the next value, 3: an empty value was "
        "skipped (;;)"},
       1, none},
      {"a semicolon at the line's start", std::string(fields_4) + ";1;3;4;5;\n<ENDDATA>\n", {},
       summary("5 : 4 Fields, 20 Byte, 0 Strings, 1 Entries => 28"),
       {"$IN:4:2: warning: field 1 (BYTE) took the next value, 1: a ';' at the line's start was "
        "skipped"},
       0, header(20, 5) + bytes({1, '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0})},
      {"a stored line feed", "BYTE;STRING 8;\nTABLEID 6\n<ENDSTRING>\n2;hello\n<ENDDATA>\n", {},
       summary("6 : 2 Fields, 10 Byte, 0 Strings, 1 Entries => 18"),
       {"$IN:4:3: warning: field 2 (STRING 8): hello stored with the line feed (no ';' after "
        "the last value)"},
       0, header(10, 6) + bytes({2, 'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0})},
      {"a number's line feed is not stored", "WORD;\nTABLEID 6\n<ENDSTRING>\n2\n<ENDDATA>\n", {},
       summary("6 : 1 Fields, 2 Byte, 0 Strings, 1 Entries => 10"), {}, 0,
       header(2, 6) + bytes({2, 0})},
      {"no end line", "BYTE;\nTABLEID 1\n<ENDSTRING>\n7;\n", {}, one_byte,
       {"tabconv: $IN: warning: no <ENDDATA> line: the input may be cut"}, 0,
       header(1, 1) + bytes({7})},
      {"no end line with -strict", "BYTE;\nTABLEID 1\n<ENDSTRING>\n7;\n", {"-strict"},
       strict_line, {"tabconv: $IN: warning: no <ENDDATA> line: the input may be cut"}, 1, none},
      {"70,000 records", many_lines(70000), {},
       summary("1 : 1 Fields, 1 Byte, 0 Strings, 70000 Entries => 70008"),
       {"tabconv: $IN: warning: 70000 records: an archive keys at most 65536 records of one "
        "table"},
       0, header(1, 1) + std::string(70000, '\x07')},
      {"a constant inside a name", "BYTE;\nTABLEID 1\nFIRE=1\n<ENDSTRING>\nFIRE_BIG;\n<ENDDATA>\n",
       {}, summary("1 : 1 Fields, 1 Byte, 1 Strings, 1 Entries => 9"),
       {"$IN:5:1: warning: field 1 (BYTE): FIRE_BIG holds the constant FIRE, stored as 1"}, 0,
       header(1, 1) + bytes({1})},
      {"a DWORD past the signed range", "DWORD;\nTABLEID 1\n<ENDSTRING>\n4294967295;\n<ENDDATA>\n",
       {}, summary("1 : 1 Fields, 4 Byte, 0 Strings, 1 Entries => 12"),
       {"$IN:4:1: warning: field 1 (DWORD): 4294967295 stored as 2147483647"}, 0,
       header(4, 1) + bytes({0xFF, 0xFF, 0xFF, 0x7F})},
      {"a character cut in half", "STRING 2;\nTABLEID 1\n<ENDSTRING>\na\xC3\xA4;\n<ENDDATA>\n", {},
       summary("1 : 1 Fields, 3 Byte, 0 Strings, 1 Entries => 11"),
       {"$IN:4:1: warning: field 1 (STRING 2): a\xC3\xA4 cut to 2 bytes, inside a UTF-8 "
        "character"},
       0, header(3, 1) + bytes({'a', 0xC3, 0})},
      {"a byte order mark", "\xEF\xBB\xBF" "BYTE;\nTABLEID 1\n<ENDSTRING>\n7;\n<ENDDATA>\n", {},
       one_byte, {}, 0, header(1, 1) + bytes({7})},
      {"a tab in the field line", "BYTE;\tSTRING 4;\nTABLEID 1\n<ENDSTRING>\n<ENDDATA>\n", {},
       "- Field type \tSTRING not recognised\n- Error reading the Field structure\n",
       {"$IN:1:6: warning: field type \\x09STRING holds a tab: fields are separated by ';'"}, 1,
       none},
      {"no final semicolon", "BYTE;INT\nTABLEID 1\n<ENDSTRING>\n<ENDDATA>\n", {},
       "- Field type INT\n not recognised\n- Error reading the Field structure\n",
       {"$IN:1:6: warning: field type INT ends the line without ';': the line feed is read as "
        "part of it"},
       1, none},
      {"lower case", "BYTE;word;\nTABLEID 1\n<ENDSTRING>\n<ENDDATA>\n", {},
       "- Field type word not recognised\n- Error reading the Field structure\n",
       {"$IN:1:6: warning: field type word: types are written in upper case, WORD"}, 1, none},
      {"bytes that are not printable", "BYTE;\xEF\xBB\xBFINT;\nTABLEID 1\n<ENDSTRING>\n", {},
       "- Field type \xEF\xBB\xBFINT not recognised\n- Error reading the Field structure\n",
       {"$IN:1:6: warning: field type \\xEF\\xBB\\xBFINT holds bytes that are not printable"}, 1,
       none},
      {"an unknown type", "BYTE;BOOL;\nTABLEID 1\n<ENDSTRING>\n", {"-warn"},
       "- Field type BOOL not recognised\n- Error reading the Field structure\n",
       {"$IN:1:6: warning: field type BOOL is none of BYTE, WORD, DWORD, TINY, SHORT, INT, "
        "FLOAT, STRING n"},
       1, none},
      {"no hint with -nowarn", "BYTE;BOOL;\nTABLEID 1\n<ENDSTRING>\n", {"-nowarn"},
       "- Field type BOOL not recognised\n- Error reading the Field structure\n", {}, 1, none},
      {"arguments swapped", "x", {}, "File $OUT looks like a text table, not a table file: "
       "nothing written (arguments swapped?)\n", {}, 1, "BYTE;\nTABLEID 1\n",
       "BYTE;\nTABLEID 1\n", "spells.txt"},
      {"a full device", byte_300, {"-nowarn"}, "Cannot write output file $OUT\n",
       {"tabconv: $OUT: No space left on device"}, 1, none, none, "/dev/full"},
  };
  return all;
}

}  // namespace

TEST(TabconvDiagnostics, EachCaseTellsTheAuthor) {
  for (const s_case& c : cases()) {
    SCOPED_TRACE(c.label);
    // A new directory for each case keeps one run's files from being seen by the next.
    TempDir dir;
    const std::string input = dir.path("in.txt");
    const std::string output = c.output[0] == '/' ? c.output : dir.path(c.output);
    write_text(input, c.input);
    // The older file must be in place before the command runs, as the cases about kept files and
    // swapped arguments depend on it.
    if (c.existing != none) write_text(output, c.existing);
    // The first word is the program's name, as in argv; the options come after both paths.
    std::vector<std::string> words = {"tabconv", input, output};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const s_command run = run_command(words);
    EXPECT_EQ(run.status, c.status);
    if (c.console == "usage") {
      // Searching backwards from position 0 can only match at the very start, so this is a test
      // for a prefix.
      EXPECT_EQ(run.console.rfind(usage_start, 0), 0u) << run.console;
    } else {
      EXPECT_EQ(run.console, replaced(c.console, input, output));
    }
    std::string expected;
    // The marks are replaced here as well, because many warnings begin with the input path.
    for (const std::string& line : c.diagnostics) expected += replaced(line, input, output) + "\n";
    EXPECT_EQ(run.diagnostics, expected);
    // A device is not read back: /dev/full is a Linux device that refuses writes as if the disk
    // were full but delivers zero bytes without end when read.
    if (c.output[0] != '/') {
      EXPECT_EQ(file_or_none(output), c.file);
    }
  }
}

// An input that cannot be opened: the Part's message and the system's reason.
TEST(TabconvDiagnostics, AFailedOpenNamesTheSystemsReason) {
  TempDir dir;
  // The directory is new and empty, so this file cannot exist.
  const std::string input = dir.path("nosuch.txt");
  const s_command run = run_command({"tabconv", input, dir.path("x.dbt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "Cannot open input file " + input + "\n");
  EXPECT_EQ(run.diagnostics, "tabconv: " + input + ": No such file or directory\n");
  // The directory must still be empty, which shows that the output is not created when the input
  // cannot be opened.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{});
}
