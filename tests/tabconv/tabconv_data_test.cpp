// The data section: records, the debug echo, and the rules for awkward lines.
#include <string>

#include <gtest/gtest.h>

#include "conversion.h"

namespace {

// The eight-byte file header starts with the record length, low byte first, followed by the table
// ID. Here 0x21 is 33, the sum 1 + 4 + 2 + 1 + 21 + 4 of the six fields, and the ID is 4.
const std::string example_header = bytes({0x21, 0, 4, 0, 0, 0, 0, 0});
// Each record is 33 bytes: eight for the four leading numbers, 20 characters of text, its closing
// zero and the float. Numbers are stored low byte first, so 1028 becomes 04 04 00 00 and 651
// becomes 8B 02 00 00. The TINY -78 becomes 256 - 78 = 0xB2. In the third record HELLO and CONSTR
// already stand as 8 and 2.
const std::string example_records[] = {
    bytes({0x1C, 0x04, 0x04, 0, 0, 0x84, 0, 0xB2}) + "Data to convert     " +
        bytes({0, 0x29, 0x5C, 0x8F, 0x40}),
    bytes({0x07, 0x8B, 0x02, 0, 0, 0x38, 0x15, 0x36}) + "No tabs in string   " +
        bytes({0, 0xA4, 0x70, 0x9D, 0x3F}),
    bytes({0x08, 0x8B, 0x02, 0, 0, 0x02, 0, 0x80}) + "Using constant str  " +
        bytes({0, 0xD7, 0xA3, 0x10, 0x40}),
};
// This must stay below the header and the records, because objects in one source file are
// initialised in the order of their definitions.
const std::string example_file =
    example_header + example_records[0] + example_records[1] + example_records[2];

const char example_head[] =
    "BYTE;INT;WORD;TINY;STRING 20;FLOAT;\n"
    "TABLEID 4\n"
    "CONSTR=2\nHELLO=8\nANOTHERSTR=27\n"
    "<ENDSTRING>\n";
// The order matches example_records, so a test can append line i to its input and record i to the
// expected bytes.
const char example_lines[][64] = {
    "   28; 1028;   132; -78;Data to convert     ;4.48;\n",
    "    7; 651;   5432;  54;No tabs in string   ;1.23;\n",
    "HELLO; 651; CONSTR; 128;Using constant str  ;2.26;\n",
};

// The text in counts must run up to the byte total, as in "3 Entries => 107". The dir must be the
// one the conversion ran in, since both paths are printed.
std::string summary(const TempDir& dir, const std::string& counts) {
  return dir.path("in.txt") + " => " + dir.path("out.dbt") + "\nTable " + counts +
         " bytes written\n";
}

// The search resumes behind the inserted text. When "\n" becomes "\r\n", the new line feed would
// otherwise be found again and the loop would not end. An empty from is not allowed, as it matches
// at every position.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A one-field STRING 4 table whose data section is lines.
std::string string_table(const std::string& lines) {
  return "STRING 4;\nTABLEID 2\n<ENDSTRING>\n" + lines;
}

std::string string_file(std::initializer_list<const char*> texts) {
  // A STRING 4 field takes five bytes, its characters and a closing zero, hence the record length
  // 5.
  std::string file = bytes({5, 0, 2, 0, 0, 0, 0, 0});
  for (const char* text : texts) {
    std::string field(text);
    // Resizing fills with zeros, so "ab" becomes 'a', 'b', 0, 0, 0. A text of more than four
    // characters would lose its closing zero here.
    field.resize(5, '\0');
    file += field;
  }
  return file;
}

}  // namespace

TEST(TabconvData, UsageExampleGivesTheListedBytes) {
  TempDir dir;
  const s_conversion run = convert_in(dir, usage_example);
  EXPECT_EQ(run.status, 0);
  // The header's 8 bytes and three records of 33 make 107.
  EXPECT_EQ(run.output.size(), 107u);
  EXPECT_EQ(run.output, example_file);
  EXPECT_EQ(run.console, summary(dir, "4 : 6 Fields, 33 Byte, 3 Strings, 3 Entries => 107"));
}

// The echo gives a STRING its declared length, 20, although it takes 21 bytes in the record; the
// listed lengths therefore add up to 32 while the summary says 33. Constants are echoed by name,
// HELLO and not 8, and the file must be the same as without debug.
TEST(TabconvData, UsageExampleDebugEcho) {
  TempDir dir;
  const s_conversion run = convert_in(dir, usage_example, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, example_file);
  EXPECT_EQ(run.console,
            "Field 0 : type 0, length 1\n"
            "Field 1 : type 5, length 4\n"
            "Field 2 : type 1, length 2\n"
            "Field 3 : type 3, length 1\n"
            "Field 4 : type 7, length 20\n"
            "Field 5 : type 6, length 4\n"
            "TableID 4\n"
            "String 0 : CONSTR = |2|\n"
            "String 1 : HELLO = |8|\n"
            "String 2 : ANOTHERSTR = |27|\n"
            "\n0:   28| 1: 1028 | 2:   132 | 3: -78 | 4:Data to convert      | 5:4.48 "
            "\n0:    7| 1: 651 | 2:   5432 | 3:  54 | 4:No tabs in string    | 5:1.23 "
            "\n0:HELLO| 1: 651 | 2: CONSTR | 3: 128 | 4:Using constant str   | 5:2.26 "
            "\n" +
                summary(dir, "4 : 6 Fields, 33 Byte, 3 Strings, 3 Entries => 107"));
}

// A run of semicolons separates like a single one, so the first data line gives "X ", "\t2" and
// "ab", and "extra" is left over. "X " is echoed with its space but stored as 5. The second line
// has no semicolon after z, so its line feed belongs to the text and is both echoed and stored.
TEST(TabconvData, DebugEchoShowsTextsAsWritten) {
  TempDir dir;
  const s_conversion run = convert_in(
      dir, "BYTE;BYTE;STRING 2;\nTABLEID 1\nX=5\n<ENDSTRING>\n;;X ;\t2;;ab;extra;\n1;2;z\n", true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, bytes({5, 0, 1, 0, 0, 0, 0, 0, 5, 2, 'a', 'b', 0, 1, 2, 'z', '\n', 0}));
  EXPECT_EQ(run.console,
            "Field 0 : type 0, length 1\nField 1 : type 0, length 1\nField 2 : type 7, length 2\n"
            "TableID 1\n"
            "String 0 : X = |5|\n"
            "\n0:X | 1:\t2 | 2:ab "
            "\n0:1| 1:2 | 2:z\n "
            "\n" +
                summary(dir, "1 : 3 Fields, 5 Byte, 1 Strings, 2 Entries => 18"));
}

// Only the first data line can be a comment, so "// two;" becomes a record cut to "// t". The zero
// bytes behind <ENDDATA> prove that reading stops there, since a zero byte in a data line is an
// error. Running out of input is a normal end too, with status 0.
TEST(TabconvData, LinesThatEndTheSection) {
  struct s_case {
    const char* label;
    std::string lines;
    std::string file;
  };
  const s_case cases[] = {
      {"end line first", "<ENDDATA>\nabcd;\n", string_file({})},
      {"end line after the comment", "// note\n<ENDDATA>\n", string_file({})},
      {"end line with text after it", "abcd;\n<ENDDATA> and more\nefgh;\n",
       string_file({"abcd"})},
      {"nothing after the end line is read", "a;\n<ENDDATA>\n" + std::string(3, '\0') + ";\n",
       string_file({"a"})},
      {"end of input instead of the end line", "abcd;\nefgh;\n", string_file({"abcd", "efgh"})},
      {"last line without a line feed", "abcd;\nefgh;", string_file({"abcd", "efgh"})},
      {"last line without a semicolon", "abcd;\nefg", string_file({"abcd", "efg"})},
      {"a second comment line is data", "// one\n// two;\n<ENDDATA>\n", string_file({"// t"})},
      {"a comment later is data", "ab;\n//cd;\n", string_file({"ab", "//cd"})},
      {"end line in lower case is data", "<enddata>\n", string_file({"<end"})},
      {"more values than fields", "ab;cd;ef;\n", string_file({"ab"})},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    const s_conversion run = convert_text(string_table(c.lines));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, c.file);
  }
}

TEST(TabconvData, CarriageReturnsBeforeLineFeedsAreDropped) {
  TempDir dir;
  // Debug is on so that the cell texts reach the console, where a carriage return that was kept
  // would show up.
  const s_conversion run = convert_in(dir, replace_all(usage_example, "\n", "\r\n"), true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, example_file);
  EXPECT_EQ(run.console.find('\r'), std::string::npos);
  // Without a line feed right behind it, a carriage return is ordinary text.
  const s_conversion lone = convert_text(string_table("a\rb;\n"));
  EXPECT_EQ(lone.output, string_file({"a\rb"}));
}

TEST(TabconvData, BlankLinesAreSkippedAndNotCounted) {
  TempDir dir;
  // The blank lines come in several kinds: empty, spaces with a tab, and a lone carriage return
  // before the line feed. The summary must still count 3 entries.
  const std::string text = std::string(example_head) + "\n" + example_lines[0] + "   \t\n" +
                           example_lines[1] + "\r\n\n" + example_lines[2] + " \n<ENDDATA>\n";
  const s_conversion run = convert_in(dir, text);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, example_file);
  EXPECT_EQ(run.console, summary(dir, "4 : 6 Fields, 33 Byte, 3 Strings, 3 Entries => 107"));
}

TEST(TabconvData, ShortLinesFailWithTheirLineNumber) {
  struct s_case {
    const char* label;
    std::string lines;
    std::string message;
  };
  // The data section starts on line 8, after the comment line.
  const s_case cases[] = {
      {"two values", "1;2;\n", "- Line 8: 2 values, 6 fields expected\n"},
      {"after blank lines", "\n\n1;2;3;4;5\n", "- Line 10: 5 values, 6 fields expected\n"},
      {"after a good line", std::string(example_lines[0]) + "1;2;3;4;5;\n",
       "- Line 9: 5 values, 6 fields expected\n"},
      {"semicolons only", ";;;\n", "- Line 8: 0 values, 6 fields expected\n"},
      {"last line without a line feed", "1;2;3", "- Line 8: 3 values, 6 fields expected\n"},
      {"short line after the end of a good one", std::string(example_lines[1]) + "1\n<ENDDATA>\n",
       "- Line 9: 1 values, 6 fields expected\n"},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    const s_conversion run =
        convert_text(std::string(example_head) + "// comment\n" + c.lines);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, c.message + "- Error reading data\n");
    EXPECT_FALSE(run.output_exists);
  }
}

// A line's values are echoed before their number is checked, so 4 and 5 still appear. The line
// feed after them keeps the message on a line of its own.
TEST(TabconvData, ShortLineInDebugModeEndsTheEchoFirst) {
  const s_conversion run =
      convert_text("BYTE;BYTE;BYTE;\nTABLEID 1\n<ENDSTRING>\n1;2;3;\n4;5;\n", true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console,
            "Field 0 : type 0, length 1\nField 1 : type 0, length 1\nField 2 : type 0, length 1\n"
            "TableID 1\n"
            "\n0:1| 1:2 | 2:3 "
            "\n0:4| 1:5 "
            "\n- Line 5: 2 values, 3 fields expected\n"
            "- Error reading data\n");
}

TEST(TabconvData, StringsArePaddedWithZerosOrCut) {
  // The semicolon keeps the last line from counting as blank, so its space, tab and space are
  // stored as text.
  const s_conversion run = convert_text(string_table("abcd;\nab;\nabcdefgh;\n \t ;\n"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, string_file({"abcd", "ab", "abcd", " \t "}));
}

// Lines far longer than a read block, and records across block boundaries.
TEST(TabconvData, LongLinesAreReadWhole) {
  // The record takes 1 + 65533 + 1 = 65535 bytes, 0xFFFF, the most the two length bytes can hold.
  // The texts have 65534 and 131068 characters and are both cut to 65532, yet the BYTE behind each
  // must still be found.
  const std::string text(65534, 'x');
  const s_conversion run = convert_text("BYTE;STRING 65532;BYTE;\nTABLEID 1\n<ENDSTRING>\n1;" +
                                        text + ";2;\n3;" + text + text + ";4;\n");
  EXPECT_EQ(run.status, 0);
  const std::string cut = text.substr(0, 65532);
  EXPECT_EQ(run.output, bytes({0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 1}) + cut + bytes({0, 2, 3}) + cut +
                            bytes({0, 4}));
}

TEST(TabconvData, ManyLinesAcrossReadBlocks) {
  TempDir dir;
  std::string text = example_head;
  std::string expected = example_header;
  // More lines than 16 bits can count.
  for (int i = 0; i < 70000; ++i) {
    text += example_lines[i % 3];
    expected += example_records[i % 3];
  }
  const s_conversion run = convert_in(dir, text);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.size(), expected.size());
  // EXPECT_TRUE reports just the failed comparison, while EXPECT_EQ would print both strings of 8
  // + 70000 * 33 = 2310008 bytes.
  EXPECT_TRUE(run.output == expected);
  EXPECT_EQ(run.console,
            summary(dir, "4 : 6 Fields, 33 Byte, 3 Strings, 70000 Entries => 2310008"));
}

// Embedded zero bytes end a line's text as they end any C string.
// What follows a zero byte is not dropped silently: the line is an error.
TEST(TabconvData, ZeroByteInALineFailsTheDataPass) {
  // The explicit length 7 is needed because a string built from a bare literal stops at its first
  // zero byte. The good line "ef;" that follows does not rescue the run.
  const s_conversion run = convert_text(string_table(std::string("ab\0cd;\n", 7) + "ef;\n"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "- Line 4: NUL byte\n- Error reading data\n");
  EXPECT_FALSE(run.output_exists);
}
