// Warnings: every value not stored as written is named on the diagnostic
// stream in the form editors read, the bytes and the transcript stay the
// same, -warn shows all, -nowarn none, and -strict turns any warning into a
// failed run.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion.h"
#include "tabconv/tabconv.h"

namespace {

// Only one flag differs from the defaults in each of these three helpers, so a test sees the
// effect of that option alone.
s_tabconv_options warn_options() {
  s_tabconv_options options;
  options.warn = true;
  return options;
}

s_tabconv_options nowarn_options() {
  s_tabconv_options options;
  options.nowarn = true;
  return options;
}

s_tabconv_options strict_options() {
  s_tabconv_options options;
  options.strict = true;
  return options;
}

// A random text table: a few fields of every type, values that fit or not,
// empty values, lines without a final ';', sometimes no end line.
std::string random_table(unsigned seed) {
  std::mt19937 random(seed);
  // The literals 8 and 13 used for drawing below are the sizes of these two arrays and must change
  // with them. FIRE is declared as a constant in the table, so "FIRE" matches it exactly and
  // "FIRE_BIG" only contains it.
  const char* const types[] = {"BYTE", "WORD", "DWORD", "TINY", "SHORT", "INT", "FLOAT", "STRING 6"};
  const char* const values[] = {"1", "300", "-1", "70000", "4294967295", "x", "", "2.5",
                                "1e50", "abcdefgh", "FIRE", "FIRE_BIG", " 7 "};
  const int nb_field = 1 + static_cast<int>(random() % 5);
  std::string text;
  for (int i = 0; i < nb_field; ++i) text += std::string(types[random() % 8]) + ";";
  text += "\nTABLEID 3\nFIRE=1\n<ENDSTRING>\n";
  const int lines = static_cast<int>(random() % 40);
  for (int line = 0; line < lines; ++line) {
    for (int i = 0; i < nb_field; ++i) {
      // An empty value may be drawn too. The short-line test below counts ";;" as 0 values, so
      // such a line can come out short and fail the run, which lets the callers cover failed
      // conversions as well.
      text += values[random() % 13];
      // Values before the last always get their ';'. The last one loses it in about a quarter of
      // the lines, and only then is a random number drawn, because || stops at a true left side.
      if (i + 1 < nb_field || random() % 4 != 0) text += ";";
    }
    text += "\n";
  }
  if (random() % 3 != 0) text += "<ENDDATA>\n";
  return text;
}

// The summary of a run in dir: the lines after the warnings.
std::string summary(const TempDir& dir, const std::string& counts) {
  // counts begins with the table id and ends with the file size, such as "1 : 1 Fields, 1 Byte, 0
  // Strings, 2 Entries => 10": the 8-byte header plus two records of one byte.
  return dir.path("in.txt") + " => " + dir.path("out.dbt") + "\nTable " + counts +
         " bytes written\n";
}

// One field of each type, so a field number from 1 to 8 also picks a type. A record takes 1 + 2 +
// 4 + 1 + 2 + 4 + 4 + 11 = 29 bytes, the string having one more byte than its length.
const char fields[] = "BYTE;WORD;DWORD;TINY;SHORT;INT;FLOAT;STRING 10;\nTABLEID 9\n";
const char constants[] = "FIRE=3\nFIREBALL=4\nRARE=2\nTEXT=abc\nHALF=0.5\nBIG=300\n<ENDSTRING>\n";
// Must hold the same values as good_list. They fit their fields and contain none of the constants
// above, so a line made of them gives no warning.
const char good_values[] = "1;2;3;4;5;6;7.5;ten;";

const std::vector<std::string> good_list = {"1", "2", "3", "4", "5", "6", "7.5", "ten"};

// A data line whose field (1 to 8) holds value, the others good ones.
std::string line_with(int field, const std::string& value) {
  // Works on a copy, so good_list keeps its values for the next call and for column_of_field.
  std::vector<std::string> values = good_list;
  values[static_cast<std::size_t>(field - 1)] = value;
  std::string line;
  for (const std::string& text : values) line += text + ";";
  return line + "\n";
}

// Where field (1 to 8) begins in line_with's line, counted from 1.
std::size_t column_of_field(int field) {
  std::size_t column = 1;
  // Adds the length of each earlier value and its ';'. Field 3 begins at 1 + 2 + 2 = 5 and field 8
  // at 17. The replaced value does not matter, since only the fields before it count.
  for (int i = 0; i + 1 < field; ++i) column += good_list[static_cast<std::size_t>(i)].size() + 1;
  return column;
}

// The start of a warning line about in.txt's line (and column, unless 0).
std::string at(const TempDir& dir, int line, std::size_t column = 0) {
  std::string text = dir.path("in.txt") + ":" + std::to_string(line);
  // Warnings about a whole line, such as too many values, have no column; 0 can stand for that
  // because columns count from 1.
  if (column != 0) text += ":" + std::to_string(column);
  return text + ": warning: ";
}

}  // namespace

TEST(TabconvWarn, EachValueNotStoredAsWrittenIsNamed) {
  struct s_case {
    const char* label;
    int field;
    std::string value;
    std::string warning;  // after "FILE:11:COL: warning: field N "; empty: none
  };
  // Out-of-range integers wrap to the field's width: 128 - 256 = -128 in a TINY, -32769 + 65536 =
  // 32767 in a SHORT. A DWORD accepts -1 silently but warns about 4294967295, which is clamped to
  // 2147483647. Quoted text is shortened after 40 characters. "Drachenst" has 9 bytes, so a cut at
  // 10 splits the two-byte character that follows.
  const s_case cases[] = {
      {"byte out of range", 1, "300", "(BYTE): 300 stored as 44"},
      {"word out of range", 2, "70000", "(WORD): 70000 stored as 4464"},
      {"negative word", 2, "-1", "(WORD): -1 stored as 65535"},
      {"beyond 32 bits", 6, "99999999999", "(INT): 99999999999 stored as 2147483647"},
      {"dword past the signed range", 3, "4294967295", "(DWORD): 4294967295 stored as 2147483647"},
      {"tiny out of range", 4, "128", "(TINY): 128 stored as -128"},
      {"short out of range", 5, "-32769", "(SHORT): -32769 stored as 32767"},
      {"misspelled constant", 1, "RAER", "(BYTE): RAER stored as 0"},
      {"constant inside a longer name", 1, "FIREBALL",
       "(BYTE): FIREBALL holds the constant FIRE, stored as 3"},
      {"constant among other text", 6, "2 RARE", "(INT): 2 RARE holds the constant RARE, stored as 2"},
      {"decimal comma in a float", 7, "1,5", "(FLOAT): 1,5 stored as 1"},
      {"thousands separator", 6, "1,000", "(INT): 1,000 stored as 1"},
      {"hexadecimal integer", 6, "0x10", "(INT): 0x10 stored as 0"},
      {"text after the number", 6, "12abc", "(INT): 12abc stored as 12"},
      {"no number", 6, "  ", "(INT): \"\" stored as 0"},
      {"long text", 6, std::string(50, 'x'), "(INT): " + std::string(40, 'x') + "... stored as 0"},
      {"control byte shown as its code", 6, "1\x01", "(INT): 1\\x01 stored as 1"},
      {"constant text not a number", 6, "TEXT", "(INT): constant TEXT is abc, stored as 0"},
      {"constant text out of range", 1, "BIG", "(BYTE): constant BIG is 300, stored as 44"},
      {"constant text not an integer", 6, "HALF", "(INT): constant HALF is 0.5, stored as 0"},
      {"float overflow", 7, "3.4e39", "(FLOAT): 3.4e39 stored as inf"},
      {"double overflow", 7, "1e400", "(FLOAT): 1e400 stored as inf"},
      {"float underflow", 7, "1e-50", "(FLOAT): 1e-50 stored as 0"},
      {"string too long", 8, "elevenchars", "(STRING 10): elevenchars cut to 10 bytes"},
      {"cut inside a character", 8, "Drachenst\xC3\xA4rke",
       "(STRING 10): Drachenst\xC3\xA4rke cut to 10 bytes, inside a UTF-8 character"},
      // Stored as written: no warning.
      {"exact constant with spaces", 1, " RARE ", ""},
      {"constant in a float", 7, "HALF", ""},
      {"constant in a string", 8, "FIREBALL", ""},
      {"negative dword", 3, "-1", ""},
      {"limits", 4, "-128", ""},
      {"hexadecimal float", 7, "0x1p-2", ""},
      {"explicit infinity", 7, "-inf", ""},
      {"not a number", 7, "nan", ""},
      {"zero float", 7, "0.000", ""},
      {"inexact float", 7, "0.1", ""},
      {"spaces around", 5, "  -7  ", ""},
      {"string of its length", 8, "tencharsxx", ""},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string text = std::string(fields) + constants + "// note\n" +
                             line_with(c.field, c.value) + "<ENDDATA>\n";
    // Both runs use the same folder because the transcript contains the file paths; in two folders
    // the consoles could not be equal.
    const s_conversion quiet = convert_in(dir, text, nowarn_options());
    const s_conversion warned = convert_in(dir, text);
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.output, quiet.output);
    EXPECT_EQ(warned.console, quiet.console);
    EXPECT_EQ(quiet.diagnostics, "");
    // The whole stream is compared, so a second warning for the same value, or one about the good
    // values beside it, would fail the case too.
    const std::string expected =
        c.warning.empty() ? ""
                          : at(dir, 11, column_of_field(c.field)) + "field " +
                                std::to_string(c.field) + " " + c.warning + "\n";
    EXPECT_EQ(warned.diagnostics, expected);
  }
}

TEST(TabconvWarn, LinesPartlyIgnoredAndTooManyRecords) {
  TempDir dir;
  const std::string head = std::string(fields) + constants + "// note\n";
  const std::string text = head + good_values + " \t\n//Goblin;" + (good_values + 2) + "\n" +
                           good_values + "x;y;\n<ENDDATA>\n";
  const s_conversion run = convert_in(dir, text);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.diagnostics, at(dir, 12) + "begins with // but is a data line\n" +
                                 at(dir, 12, 1) + "field 1 (BYTE): //Goblin stored as 0\n" +
                                 at(dir, 13) + "10 values, 8 fields: the last 2 ignored\n");
  // The line beginning with // and the overlong line both become records: 3 entries of 29 bytes
  // plus the 8-byte header make 95.
  EXPECT_EQ(run.console, summary(dir, "9 : 8 Fields, 29 Byte, 6 Strings, 3 Entries => 95"));

  std::string many = "BYTE;\nTABLEID 1\n<ENDSTRING>\n";
  for (int i = 0; i < 65537; ++i) many += "1;\n";
  const s_conversion big = convert_in(dir, many + "<ENDDATA>\n");
  EXPECT_EQ(big.status, 0);
  // This warning concerns the table as a whole, so it has no line number and begins with the
  // program's name. The run still succeeds and writes 8 + 65537 bytes.
  EXPECT_EQ(big.diagnostics, "tabconv: " + dir.path("in.txt") +
                                 ": warning: 65537 records: an archive keys at most 65536 "
                                 "records of one table\n");
  EXPECT_EQ(big.console, summary(dir, "1 : 1 Fields, 1 Byte, 0 Strings, 65537 Entries => 65545"));
  // Drops the last "1;\n", three bytes, which leaves 65536 records: exactly the limit, and no
  // warning.
  many.resize(many.size() - 3);
  const s_conversion limit = convert_in(dir, many + "<ENDDATA>\n");
  EXPECT_EQ(limit.diagnostics, "");
  EXPECT_EQ(limit.console, summary(dir, "1 : 1 Fields, 1 Byte, 0 Strings, 65536 Entries => 65544"));
}

// The first 20 warnings by default, every one with -warn, none with -nowarn,
// in line order however the lines are cut into chunks; short lines (errors)
// stay on the console, capped at 100.
TEST(TabconvWarn, WarningsAndShortLinesAreCapped) {
  TempDir dir;
  std::string text = "BYTE;BYTE;\nTABLEID 1\n<ENDSTRING>\n";
  for (int i = 0; i < 150; ++i) text += "300;1;\n";
  for (int i = 0; i < 120; ++i) text += "1;\n";
  text += "<ENDDATA>\n";
  std::string all;
  for (int i = 0; i < 150; ++i) all += at(dir, 4 + i, 1) + "field 1 (BYTE): 300 stored as 44\n";
  std::string first;
  for (int i = 0; i < 20; ++i) first += at(dir, 4 + i, 1) + "field 1 (BYTE): 300 stored as 44\n";
  // 150 warnings less the 20 shown leave 130 for the closing line.
  first += "tabconv: " + dir.path("in.txt") + ": 130 more warnings (-warn shows every one)\n";
  std::string errors;
  for (int i = 0; i < 100; ++i) {
    errors += "- Line " + std::to_string(154 + i) + ": 1 values, 2 fields expected\n";
  }
  // The cap on short lines is separate: 120 less the 100 listed leave 20, and the options for
  // warnings do not change it.
  errors += "- 20 more short lines\n- Error reading data\n";
  s_tabconv_options shown_all = warn_options();
  s_tabconv_options last_wins = warn_options();
  // The state that "-warn -nowarn" should leave, set by hand because convert_in takes finished
  // options and no argument order.
  last_wins.nowarn = true;
  last_wins.warn = false;
  struct s_case {
    const char* label;
    s_tabconv_options options;
    std::string diagnostics;
  };
  const s_case cases[] = {{"default", s_tabconv_options{}, first},
                          {"-warn", shown_all, all},
                          {"-warn -nowarn", last_wins, ""}};
  for (const s_case& c : cases) {
    // 64 bytes hold about nine of the 7-byte lines, so the warnings are spread over many chunks
    // and the cap has to work across them. 1 << 17 is larger than the whole text, which then fits
    // in one chunk.
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{64}, std::size_t{1} << 17}) {
      SCOPED_TRACE(std::string(c.label) + " chunk " + std::to_string(chunk));
      s_tabconv_options options = c.options;
      options.chunk_bytes = chunk;
      const s_conversion run = convert_in(dir, text, options);
      // The short lines fail the run, so no output appears, yet the warnings found in the other
      // lines are still reported.
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.console, errors);
      EXPECT_EQ(run.diagnostics, c.diagnostics);
      EXPECT_FALSE(run.output_exists);
    }
  }
}

// ";;" counts as 0 values because empty ones are not counted. The last line has neither a ';' nor
// an end line after it, but its 5 is still counted and the line is reported as short.
TEST(TabconvWarn, EveryShortLineIsNamedWithoutOptions) {
  const s_conversion run =
      convert_text("BYTE;BYTE;\nTABLEID 1\n<ENDSTRING>\n1;\n1;2;\n;;\n3;4;\n5\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console,
            "- Line 4: 1 values, 2 fields expected\n- Line 6: 0 values, 2 fields expected\n"
            "- Line 8: 1 values, 2 fields expected\n- Error reading data\n");
  EXPECT_FALSE(run.output_exists);
}

TEST(TabconvWarn, StrictFailsOnAnyWarningAndKeepsThePreviousFile) {
  TempDir dir;
  const std::string head = std::string(fields) + constants;
  // Writes the file that the failed strict runs below must leave untouched.
  const s_conversion first = convert_in(dir, head + good_values + "\n<ENDDATA>\n");
  ASSERT_EQ(first.status, 0);
  const s_conversion clean =
      convert_in(dir, head + good_values + "\n<ENDDATA>\n", strict_options());
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.output, first.output);
  const s_conversion lossy =
      convert_in(dir, head + line_with(1, "300") + "<ENDDATA>\n", strict_options());
  EXPECT_EQ(lossy.status, 1);
  EXPECT_EQ(lossy.diagnostics, at(dir, 10, 1) + "field 1 (BYTE): 300 stored as 44\n");
  EXPECT_EQ(lossy.console, "- 1 warnings with -strict: " + dir.path("out.dbt") + " not written\n");
  // The output is read back from the same folder after the failure, so equality with the first run
  // shows that the old file survived.
  EXPECT_EQ(lossy.output, first.output);
  // -nowarn hides the lines, not the check.
  s_tabconv_options hidden = strict_options();
  hidden.nowarn = true;
  const s_conversion quiet = convert_in(dir, head + line_with(1, "300") + "<ENDDATA>\n", hidden);
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.diagnostics, "");
  EXPECT_EQ(quiet.console, lossy.console);
  EXPECT_EQ(quiet.output, first.output);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path(""))) {
    names.push_back(entry.path().filename().string());
  }
  // Only in.txt and out.dbt may remain; a leftover temporary file from a failed run would make
  // three.
  EXPECT_EQ(names.size(), 2u);
}

// Every argument after the file names is read: the check options wherever
// they stand, -debug where only they stand before it, a misspelt check
// option refused with a hint, anything else ignored with a note.
TEST(TabconvWarn, OptionsAreReadWhereverTheyStand) {
  struct s_case {
    std::vector<std::string> options;
    bool echo;
    bool warning;
    int status;
    std::string notes;  // lines on the diagnostic stream before any warning
  };
  // The later of -warn and -nowarn wins, and the check options may have one dash or two. -debug
  // needs its exact spelling and nothing but check options or another -debug before it: after -x
  // it is ignored with a note of its own. With -nowarn and -strict together the status is 1 though
  // no warning is printed.
  const s_case cases[] = {
      {{}, false, true, 0, ""},
      {{"-debug"}, true, true, 0, ""},
      {{"-warn"}, false, true, 0, ""},
      {{"-nowarn"}, false, false, 0, ""},
      {{"--nowarn"}, false, false, 0, ""},
      {{"-warn", "-nowarn"}, false, false, 0, ""},
      {{"-nowarn", "--warn"}, false, true, 0, ""},
      {{"-warn", "-debug"}, true, true, 0, ""},
      {{"-debug", "-warn"}, true, true, 0, ""},
      {{"-debug", "-debug"}, true, true, 0, ""},
      {{"-strict", "-debug"}, true, true, 1, ""},
      {{"--strict"}, false, true, 1, ""},
      {{"-nowarn", "-strict"}, false, false, 1, ""},
      {{"-x", "-debug"}, false, true, 0,
       "tabconv: argument -x ignored\ntabconv: argument -debug ignored\n"},
      {{"-debug", "-x", "-strict"}, true, true, 1, "tabconv: argument -x ignored\n"},
      {{"-DEBUG"}, false, true, 0, "tabconv: argument -DEBUG ignored\n"},
      {{"--debug"}, false, true, 0, "tabconv: argument --debug ignored\n"},
      {{"-warn", "extra", "-debug"}, false, true, 0,
       "tabconv: argument extra ignored\ntabconv: argument -debug ignored\n"},
      {{"extra", "-strict"}, false, true, 1, "tabconv: argument extra ignored\n"},
  };
  for (const s_case& c : cases) {
    // A new folder for each case, so no case finds an out.dbt written by an earlier one.
    TempDir dir;
    write_text(dir.path("in.txt"), "BYTE;\nTABLEID 1\n<ENDSTRING>\n300;\n<ENDDATA>\n");
    std::vector<std::string> words = {"tabconv", dir.path("in.txt"), dir.path("out.dbt")};
    std::string label;
    for (const std::string& option : c.options) {
      words.push_back(option);
      label += option + " ";
    }
    SCOPED_TRACE(label);
    const s_command run = run_command(words);
    EXPECT_EQ(run.status, c.status);
    // This line of the echo describes the BYTE field and appears only in debug runs, so finding it
    // shows whether -debug took effect.
    EXPECT_EQ(run.console.find("Field 0 : type 0") != std::string::npos, c.echo);
    const std::string warning =
        c.warning ? at(dir, 4, 1) + "field 1 (BYTE): 300 stored as 44\n" : "";
    EXPECT_EQ(run.diagnostics, c.notes + warning);
    // The strict message belongs to the console, so -nowarn does not hide it. In this table
    // -strict is the only cause of status 1.
    EXPECT_EQ(run.console.find("- 1 warnings with -strict: ") != std::string::npos,
              c.status == 1);
  }
}

// A check option in another case or with other dashes: the usage text,
// status 1, a hint with the right spelling, nothing opened or written.
TEST(TabconvWarn, MisspeltCheckOptionsAreRefused) {
  struct s_case {
    std::vector<std::string> options;
    std::string hint;
  };
  // Unlike -x, these are not skipped with a note: with -Strict merely ignored, the value 300 would
  // be stored as 44 and the run would report success. Even the bare word "strict" is caught, and
  // the harmless "extra" before it gets no note.
  const s_case cases[] = {
      {{"-Strict"}, "tabconv: -Strict: unknown option, did you mean -strict?\n"},
      {{"-warn", "---warn"}, "tabconv: ---warn: unknown option, did you mean -warn?\n"},
      {{"--NOWARN"}, "tabconv: --NOWARN: unknown option, did you mean -nowarn?\n"},
      {{"extra", "strict"}, "tabconv: strict: unknown option, did you mean -strict?\n"},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.options.back());
    TempDir dir;
    write_text(dir.path("in.txt"), "BYTE;\nTABLEID 1\n<ENDSTRING>\n300;\n<ENDDATA>\n");
    std::vector<std::string> words = {"tabconv", dir.path("in.txt"), dir.path("out.dbt")};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const s_command run = run_command(words);
    EXPECT_EQ(run.status, 1);
    // rfind with position 0 can match only at the start, so the usage text has to be the first
    // thing on the console.
    EXPECT_EQ(run.console.rfind("TABCONV : Text to Binary table converter\n", 0), 0u);
    EXPECT_EQ(run.console.find("Options after"), std::string::npos);
    EXPECT_EQ(run.diagnostics, c.hint);
    // The input is valid, so a missing out.dbt shows that the run stopped at its arguments and not
    // while converting.
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"in.txt"});
  }
}

// The same bytes and the same transcript with warnings shown, all shown or
// none, and in chunks or line by line, over every text table the project
// keeps (the examples and the fuzz corpus) and random tables; -strict fails
// exactly where a warning is printed.
TEST(TabconvWarn, WarningsChangeNothingButTheDiagnosticStream) {
  std::vector<std::string> texts;
  for (const char* folder : {"examples", "fuzz/corpus/text_table"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TABTOOLS_SOURCE_DIR) / folder)) {
      // The examples folder may hold other files, so only its .txt files are taken; from the
      // corpus each entry is taken whatever its extension.
      if (entry.path().extension() == ".txt" || std::string(folder) != "examples") {
        bool exists = false;
        texts.push_back(read_text(entry.path().string(), &exists));
      }
    }
  }
  // If the folders were empty or moved, the loop below would check almost nothing and still pass;
  // this stops the test instead.
  ASSERT_GT(texts.size(), 100u);
  for (unsigned seed = 1; seed <= 40; ++seed) texts.push_back(random_table(seed));
  TempDir dir;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    s_tabconv_options options = nowarn_options();
    const s_conversion quiet = convert_in(dir, texts[i], options);
    EXPECT_EQ(quiet.diagnostics.find(": warning: "), std::string::npos);
    options = warn_options();
    // Chunk sizes from 64 to 263 bytes move the cuts from text to text, so they fall inside
    // different lines and values.
    options.chunk_bytes = 64 + i % 200;
    const s_conversion all = convert_in(dir, texts[i], options);
    const s_conversion capped = convert_in(dir, texts[i]);
    for (const s_conversion* run : {&all, &capped}) {
      EXPECT_EQ(run->status, quiet.status);
      EXPECT_EQ(run->output_exists, quiet.output_exists);
      EXPECT_EQ(run->output, quiet.output);
      EXPECT_EQ(run->console, quiet.console);
    }
    const bool warned = all.diagnostics.find(": warning: ") != std::string::npos;
    // The cap shortens the list but never empties it, so both runs must agree on whether there was
    // a warning at all.
    EXPECT_EQ(capped.diagnostics.find(": warning: ") != std::string::npos, warned);
    const s_conversion strict = convert_in(dir, texts[i], strict_options());
    // Success needs a run that passes without -strict and gives no warning. A table that converts
    // with status 0 but has one warning must give 1 here, and one that already failed stays at 1.
    EXPECT_EQ(strict.status, quiet.status == 0 && !warned ? 0 : 1);
    // After a refused strict run the folder still holds the file of an earlier run, so comparing
    // it would prove nothing about this one.
    if (strict.status == 0) {
      EXPECT_EQ(strict.output, quiet.output);
    }
  }
}

// With the debug echo, the transcript is the same and the warnings go apart.
TEST(TabconvWarn, WarningsStayOutOfTheDebugEcho) {
  TempDir dir;
  s_tabconv_options options;
  options.debug = true;
  const s_conversion run =
      convert_in(dir, "BYTE;\nTABLEID 1\n<ENDSTRING>\n300;\n7;\n<ENDDATA>\n", options);
  EXPECT_EQ(run.status, 0);
  // The echo shows the value as written, 300, not the stored 44; the stored value is named only in
  // the warning. The size is the 8-byte header plus two records of one byte.
  EXPECT_EQ(run.console, "Field 0 : type 0, length 1\nTableID 1\n\n0:300\n0:7\n" +
                             summary(dir, "1 : 1 Fields, 1 Byte, 0 Strings, 2 Entries => 10"));
  EXPECT_EQ(run.diagnostics, at(dir, 4, 1) + "field 1 (BYTE): 300 stored as 44\n");
}
