// The field line, the table-ID line and the string section: results and messages.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "conversion.h"

namespace {

// These closing messages follow a more specific one in most cases. They are compared byte for
// byte, odd wording included, so a change to the converter's text must be repeated here.
const char field_failed[] = "- Error reading the Field structure\n";
const char tableid_failed[] = "- Could not read tableID\n";
const char strings_failed[] = "- Error reading strings\n";
const char no_end[] = "- Cannot find <ENDSTRING> found\n";
const char parse_failed[] = "- Error while parsing strings\n";

// The text is a complete input and the console its exact transcript, with no part left out.
struct s_failure {
  const char* label;
  std::string text;
  std::string console;
};

// A failing header section prints its messages, writes nothing and leaves
// no file behind.
void expect_failures(const s_failure* cases, std::size_t count, bool debug) {
  // The count is passed separately because an array handed over as a pointer no longer knows its
  // size. The trace adds the label to a failure, which would otherwise not tell the cases apart.
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].label);
    const s_conversion run = convert_text(cases[i].text, debug);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, cases[i].console);
    EXPECT_FALSE(run.output_exists);
  }
}

std::string repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

// Completes an input after its field line with a valid ID and neither constants nor records. A
// failure can then come only from the field line, and a success writes just the 8 header bytes.
const char rest[] = "TABLEID 1\n<ENDSTRING>\n<ENDDATA>\n";

// The part of a summary after the file names.
std::string summary_line(const s_conversion& run) {
  // The space in "Table " keeps the debug line "TableID 4" from matching. If there is no summary,
  // the whole console is returned, so a failed comparison shows the messages printed instead.
  const std::size_t start = run.console.rfind("Table ");
  return start == std::string::npos ? run.console : run.console.substr(start);
}

}  // namespace

TEST(TabconvFieldLine, FailuresAndTheirMessages) {
  // Spaces and semicolons separate declarations; tabs and line feeds do not, so they end up inside
  // the unknown type's name. A STRING adds one byte for its closing zero, which makes STRING 65534
  // with a BYTE 65535 + 1 = 65536, one too many. The huge length is held at 2147483647 before the
  // zero and the BYTE are added, giving 2147483649. The message about too many fields has no line
  // feed, so the next one follows on the same line.
  const s_failure cases[] = {
      {"lower-case keyword", std::string("BYTE;byte;\n") + rest,
       std::string("- Field type byte not recognised\n") + field_failed},
      {"keyword with the line end attached", std::string("BYTE;FLOAT\n") + rest,
       std::string("- Field type FLOAT\n not recognised\n") + field_failed},
      {"tab between declarations", std::string("BYTE\tINT;\n") + rest,
       std::string("- Field type BYTE\tINT not recognised\n") + field_failed},
      {"keyword with further letters", std::string("BYTES;\n") + rest,
       std::string("- Field type BYTES not recognised\n") + field_failed},
      {"only the first failure is named", std::string("BYTE;one;two;\n") + rest,
       std::string("- Field type one not recognised\n") + field_failed},
      {"STRING length 0", std::string("STRING 0;\n") + rest,
       std::string("- STRING require a numeric length\n") + field_failed},
      {"STRING length not a number", std::string("STRING x;\n") + rest,
       std::string("- STRING require a numeric length\n") + field_failed},
      {"STRING last before the line end", std::string("BYTE;STRING;\n") + rest,
       std::string("- STRING require a numeric length\n") + field_failed},
      {"STRING last in the input", "BYTE;STRING",
       std::string("- STRING require a numeric length\n") + field_failed},
      {"STRING with the line end attached", std::string("STRING\n") + rest,
       std::string("- Field type STRING\n not recognised\n") + field_failed},
      {"negative STRING length", std::string("BYTE;STRING -3;\n") + rest,
       std::string("- Line 1: STRING length -3 is negative\n") + field_failed},
      {"STRING length that wraps in 16 bits", std::string("STRING 70000;\n") + rest,
       std::string("- Line 1: record length 70001 exceeds 65535 bytes\n") + field_failed},
      {"STRING length 65536", std::string("STRING 65536;\n") + rest,
       std::string("- Line 1: record length 65537 exceeds 65535 bytes\n") + field_failed},
      {"huge STRING length", std::string("STRING 99999999999;BYTE;\n") + rest,
       std::string("- Line 1: record length 2147483649 exceeds 65535 bytes\n") + field_failed},
      {"record of 65536 bytes", std::string("STRING 65534;BYTE;\n") + rest,
       std::string("- Line 1: record length 65536 exceeds 65535 bytes\n") + field_failed},
      {"empty field line", std::string("\n") + rest,
       std::string("- Line 1: no field declared\n") + field_failed},
      {"separators only", std::string(" ;; ;\n") + rest,
       std::string("- Line 1: no field declared\n") + field_failed},
      {"empty input", "", std::string("- Line 1: no field declared\n") + field_failed},
      {"101 declarations", repeat("BYTE;", 101) + "\n" + rest,
       std::string("- Too much fields, limit is 100") + field_failed},
  };
  // The division works only here, where cases is still an array and not a pointer.
  expect_failures(cases, sizeof cases / sizeof *cases, false);
}

TEST(TabconvFieldLine, AcceptedLinesAndTheirRecordLength) {
  struct s_case {
    const char* field_line;
    const char* summary;
  };
  // A space and a semicolon are interchangeable, so "STRING;20;" is one field of 21 bytes. The
  // length is read up to the first character that is not a digit: "20x" and "20" before a line
  // feed both give 20, and "020" is decimal. STRING 65534 reaches the largest record length,
  // 65535.
  const s_case cases[] = {
      {"BYTE;INT;WORD;TINY;STRING 20;FLOAT;\n", "6 Fields, 33 Byte"},
      {"BYTE  INT; ;\n", "2 Fields, 5 Byte"},
      {";;BYTE;SHORT DWORD;\n", "3 Fields, 7 Byte"},
      {"STRING;20;\n", "1 Fields, 21 Byte"},
      {"BYTE;STRING 20\n", "2 Fields, 22 Byte"},
      {"STRING 20x;\n", "1 Fields, 21 Byte"},
      {"STRING +20;\n", "1 Fields, 21 Byte"},
      {"STRING 020;\n", "1 Fields, 21 Byte"},
      {"STRING 65534;\n", "1 Fields, 65535 Byte"},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.field_line);
    const s_conversion run = convert_text(std::string(c.field_line) + rest);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(summary_line(run), std::string("Table 1 : ") + c.summary +
                                     ", 0 Strings, 0 Entries => 8 bytes written\n");
  }
}

// One declaration fewer than the failing case with 101. The record takes 99 * 2 + 4 = 202 bytes,
// and the last field needs no semicolon because its number ends before the line feed.
TEST(TabconvFieldLine, HundredDeclarationsAreAccepted) {
  const s_conversion run = convert_text(repeat("WORD;", 99) + "STRING 3\n" + rest);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(summary_line(run),
            "Table 1 : 100 Fields, 202 Byte, 0 Strings, 0 Entries => 8 bytes written\n");
}

TEST(TabconvFieldLine, DebugListsEveryField) {
  const s_conversion run =
      convert_text(std::string("BYTE;INT;WORD;TINY;STRING 20;FLOAT;SHORT DWORD;\n") + rest, true);
  EXPECT_EQ(run.status, 0);
  // The listing ends where the table ID line begins. All eight types occur, so this pins the
  // number that stands for each: 0 to 7 for BYTE, WORD, DWORD, TINY, SHORT, INT, FLOAT and STRING.
  EXPECT_EQ(run.console.substr(0, run.console.find("TableID")),
            "Field 0 : type 0, length 1\n"
            "Field 1 : type 5, length 4\n"
            "Field 2 : type 1, length 2\n"
            "Field 3 : type 3, length 1\n"
            "Field 4 : type 7, length 20\n"
            "Field 5 : type 6, length 4\n"
            "Field 6 : type 4, length 2\n"
            "Field 7 : type 2, length 4\n");
}

TEST(TabconvTableID, FailuresAndTheirMessages) {
  const std::string fields = "BYTE;\n";
  const std::string strings = "<ENDSTRING>\n<ENDDATA>\n";
  // Two kinds of failure are told apart. This one is for a line whose first word is not exactly
  // TABLEID; a tab or line feed right behind the keyword counts as part of that word.
  const std::string no_id = std::string("- No TableID specified\n") + tableid_failed;
  // Here the keyword was recognised but no plain number from 0 to 254 follows. Signs, letters and
  // a semicolon after the digits are refused, unlike in a STRING length, where "20x" and "+20"
  // pass.
  const std::string bad_id = std::string("- Line 2: TableID must be a number from 0 to 254\n") +
                             tableid_failed;
  // "TABLEID" at the end of the input gets the message about the number, while "TABLEID" before a
  // line feed gets the one about the missing ID, because the line feed then sticks to the keyword.
  const s_failure cases[] = {
      {"lower-case keyword", fields + "tableid 4\n" + strings, no_id},
      {"keyword joined by a tab", fields + "TABLEID\t4\n" + strings, no_id},
      {"keyword alone", fields + "TABLEID\n" + strings, no_id},
      {"empty line", fields + "\n" + strings, no_id},
      {"missing line", fields, no_id},
      {"a constant instead", fields + "A=1\n" + strings, no_id},
      {"300", fields + "TABLEID 300\n" + strings, bad_id},
      {"255, the free-slot table", fields + "TABLEID 255\n" + strings, bad_id},
      {"not a number", fields + "TABLEID abc\n" + strings, bad_id},
      {"text after the digits", fields + "TABLEID 4x\n" + strings, bad_id},
      {"semicolon after the digits", fields + "TABLEID 4;\n" + strings, bad_id},
      {"negative", fields + "TABLEID -1\n" + strings, bad_id},
      {"sign", fields + "TABLEID +4\n" + strings, bad_id},
      {"no number before the line end", fields + "TABLEID \n" + strings, bad_id},
      {"no number at the end of the input", fields + "TABLEID", bad_id},
      {"huge", fields + "TABLEID 99999999999999999999\n" + strings, bad_id},
  };
  expect_failures(cases, sizeof cases / sizeof *cases, false);
}

TEST(TabconvTableID, DebugShowsZeroAfterAFailure) {
  // The refused 300 is not echoed: debug prints 0, between the message for the line and the one
  // that ends the section.
  const s_conversion run = convert_text("BYTE;\nTABLEID 300\n<ENDSTRING>\n", true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console,
            "Field 0 : type 0, length 1\n"
            "- Line 2: TableID must be a number from 0 to 254\n"
            "TableID 0\n"
            "- Could not read tableID\n");
}

TEST(TabconvTableID, AcceptedLines) {
  struct s_case {
    const char* line;
    const char* summary;
  };
  // Blanks before the keyword and around the number are ignored, tabs too once a space has ended
  // the keyword. Words after the number are allowed if a blank separates them.
  const s_case cases[] = {
      {"TABLEID 254\n", "Table 254 : "},
      {"TABLEID 0\n", "Table 0 : "},
      {"TABLEID 007\n", "Table 7 : "},
      {"TABLEID   7  \n", "Table 7 : "},
      {"TABLEID 7\t\n", "Table 7 : "},
      {"TABLEID \t7\n", "Table 7 : "},
      {"  TABLEID 7\n", "Table 7 : "},
      {"TABLEID 7 and more words\n", "Table 7 : "},
      {"TABLEID 7\r\n", "Table 7 : "},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.line);
    const s_conversion run = convert_text(std::string("BYTE;\n") + c.line + "<ENDSTRING>\n");
    EXPECT_EQ(run.status, 0);
    // Just the start of the summary is compared, as long as the expected text; the trailing " : "
    // keeps "Table 7" from matching 70.
    EXPECT_EQ(summary_line(run).substr(0, std::string(c.summary).size()), c.summary);
    // The expected ID is read from the summary text itself: six characters skip "Table " and atoi
    // stops at the next space. It must equal the third byte of the file, behind the two bytes of
    // the record length.
    EXPECT_EQ(run.output.substr(2, 1), std::string(1, static_cast<char>(std::atoi(c.summary + 6))));
  }
}

TEST(TabconvStrings, FailuresAndTheirMessages) {
  const std::string head = "BYTE;\nTABLEID 1\n";
  // A line without a name or a text ends the section, so the complaint about the missing end line
  // follows even when <ENDSTRING> is there. A misspelt end line lands here as well, since it is
  // taken for a constant without a text.
  const std::string parse_end = std::string(parse_failed) + no_end + strings_failed;
  const s_failure cases[] = {
      {"name and equals sign, no text", head + "A=\n<ENDSTRING>\n", parse_end},
      {"name alone", head + "A\n<ENDSTRING>\n", parse_end},
      {"blank line", head + "A=1\n\n<ENDSTRING>\n", parse_end},
      {"spaces only", head + "   \n<ENDSTRING>\n", parse_end},
      {"end line in lower case", head + "<endstring>\n", parse_end},
      {"end line cut short", head + "<ENDSTRING\n", parse_end},
      {"neither name nor text", head + "= =",
       std::string(parse_failed) + parse_failed + no_end + strings_failed},
      {"input ends before the end line", head + "A=1\nB=2\n",
       std::string(no_end) + strings_failed},
      {"input ends after the table-ID line", head, std::string(no_end) + strings_failed},
      {"201 constants", head + repeat("A=1\n", 201) + "<ENDSTRING>\n",
       std::string("- Line 203: too many strings, limit is 200\n") + no_end + strings_failed},
      {"name of 100 characters", head + "B=1\n" + std::string(100, 'N') + "=1\n<ENDSTRING>\n",
       std::string("- Line 4: string name longer than 99 characters\n") + no_end +
           strings_failed},
      {"text of 15 characters", head + "A=" + std::string(15, '7') + "\n<ENDSTRING>\n",
       std::string("- Line 3: string text longer than 14 characters\n") + no_end +
           strings_failed},
  };
  expect_failures(cases, sizeof cases / sizeof *cases, false);
}

TEST(TabconvStrings, NamesAndTextsAsDebugListsThem) {
  // A name ends at the first space or equals sign, and a text at the first blank. Equals signs
  // before a name are skipped, so "=D=4" defines D, but a second one after it belongs to the text:
  // "C==3" gives "=3". A tab does not end a name, which leaves it in "I\t". The last constant has
  // the longest name and text allowed, 99 and 14 characters.
  const s_conversion run = convert_text(
      "BYTE;\nTABLEID 1\n"
      "A=1\n"
      "B =x\n"
      "C==3\n"
      "=D=4\n"
      "E=5 and more words\n"
      "F=6\tafter a tab\n"
      " G  7\n"
      "H=a=b\r\n"
      "I\t=9\n"
      + std::string(99, 'N') + "=" + std::string(14, 'T') + "\n"
      "<ENDSTRING> anything\n<ENDDATA>\n",
      true);
  EXPECT_EQ(run.status, 0);
  const std::size_t start = run.console.find("String 0");
  // This has to stop the test, because substr throws when it is given npos as its start.
  ASSERT_NE(start, std::string::npos);
  // The list ends at the first empty line of the console; adding 1 keeps the line feed of the last
  // constant.
  EXPECT_EQ(run.console.substr(start, run.console.find("\n\n") - start + 1),
            "String 0 : A = |1|\n"
            "String 1 : B = |=x|\n"
            "String 2 : C = |=3|\n"
            "String 3 : D = |4|\n"
            "String 4 : E = |5|\n"
            "String 5 : F = |6|\n"
            "String 6 : G = |7|\n"
            "String 7 : H = |a=b|\n"
            "String 8 : I\t = |9|\n"
            "String 9 : " + std::string(99, 'N') + " = |" + std::string(14, 'T') + "|\n");
  EXPECT_NE(summary_line(run).find("10 Strings"), std::string::npos);
}

// The same name is defined 200 times, so repeated names are accepted and each line counts towards
// the limit.
TEST(TabconvStrings, TwoHundredConstantsAreAccepted) {
  const s_conversion run =
      convert_text("BYTE;\nTABLEID 1\n" + repeat("A=1\n", 200) + "<ENDSTRING>\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(summary_line(run),
            "Table 1 : 1 Fields, 1 Byte, 200 Strings, 0 Entries => 8 bytes written\n");
}

TEST(TabconvStrings, EndLineDirectlyAfterTheTableID) {
  // The input stops right after the end line, without a line feed or a data section. That is still
  // a valid table with no records, so the file is the header alone: record length 1 and table 1.
  const s_conversion run = convert_text("BYTE;\nTABLEID 1\n<ENDSTRING>");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(summary_line(run),
            "Table 1 : 1 Fields, 1 Byte, 0 Strings, 0 Entries => 8 bytes written\n");
  EXPECT_EQ(run.output, bytes({1, 0, 1, 0, 0, 0, 0, 0}));
}
