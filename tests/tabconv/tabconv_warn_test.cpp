// -warn and -strict: every value not stored as written is named, the bytes
// stay the same, and -strict turns any warning into a failed run.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion.h"
#include "tabconv/tabconv.h"

namespace {

s_tabconv_options warn_options() {
  s_tabconv_options options;
  options.warn = true;
  return options;
}

s_tabconv_options strict_options() {
  s_tabconv_options options;
  options.strict = true;
  return options;
}

// The summary of a run in dir: the lines after the warnings.
std::string summary(const TempDir& dir, const std::string& counts) {
  return dir.path("in.txt") + " => " + dir.path("out.dbt") + "\nTable " + counts +
         " bytes written\n";
}

const char fields[] = "BYTE;WORD;DWORD;TINY;SHORT;INT;FLOAT;STRING 10;\nTABLEID 9\n";
const char constants[] = "FIRE=3\nFIREBALL=4\nRARE=2\nTEXT=abc\nHALF=0.5\nBIG=300\n<ENDSTRING>\n";
const char good_values[] = "1;2;3;4;5;6;7.5;ten;";

// A data line whose field (1 to 8) holds value, the others good ones.
std::string line_with(int field, const std::string& value) {
  std::vector<std::string> values = {"1", "2", "3", "4", "5", "6", "7.5", "ten"};
  values[static_cast<std::size_t>(field - 1)] = value;
  std::string line;
  for (const std::string& text : values) line += text + ";";
  return line + "\n";
}

}  // namespace

TEST(TabconvWarn, EachValueNotStoredAsWrittenIsNamed) {
  struct s_case {
    const char* label;
    int field;
    std::string value;
    std::string warning;  // empty: none
  };
  const std::string line = "- Line 11, field ";
  const s_case cases[] = {
      {"byte out of range", 1, "300", line + "1 (BYTE): 300 stored as 44\n"},
      {"word out of range", 2, "70000", line + "2 (WORD): 70000 stored as 4464\n"},
      {"negative word", 2, "-1", line + "2 (WORD): -1 stored as 65535\n"},
      {"beyond 32 bits", 6, "99999999999", line + "6 (INT): 99999999999 stored as 2147483647\n"},
      {"dword past the signed range", 3, "4294967295",
       line + "3 (DWORD): 4294967295 stored as 2147483647\n"},
      {"tiny out of range", 4, "128", line + "4 (TINY): 128 stored as -128\n"},
      {"short out of range", 5, "-32769", line + "5 (SHORT): -32769 stored as 32767\n"},
      {"misspelled constant", 1, "RAER", line + "1 (BYTE): RAER stored as 0\n"},
      {"constant inside a longer name", 1, "FIREBALL",
       line + "1 (BYTE): FIREBALL holds the constant FIRE, stored as 3\n"},
      {"constant among other text", 6, "2 RARE",
       line + "6 (INT): 2 RARE holds the constant RARE, stored as 2\n"},
      {"decimal comma in a float", 7, "1,5", line + "7 (FLOAT): 1,5 stored as 1\n"},
      {"thousands separator", 6, "1,000", line + "6 (INT): 1,000 stored as 1\n"},
      {"hexadecimal integer", 6, "0x10", line + "6 (INT): 0x10 stored as 0\n"},
      {"text after the number", 6, "12abc", line + "6 (INT): 12abc stored as 12\n"},
      {"no number", 6, "  ", line + "6 (INT): \"\" stored as 0\n"},
      {"long text", 6, std::string(50, 'x'),
       line + "6 (INT): " + std::string(40, 'x') + "... stored as 0\n"},
      {"constant text not a number", 6, "TEXT",
       line + "6 (INT): constant TEXT is abc, stored as 0\n"},
      {"constant text out of range", 1, "BIG",
       line + "1 (BYTE): constant BIG is 300, stored as 44\n"},
      {"constant text not an integer", 6, "HALF",
       line + "6 (INT): constant HALF is 0.5, stored as 0\n"},
      {"float overflow", 7, "3.4e39", line + "7 (FLOAT): 3.4e39 stored as inf\n"},
      {"double overflow", 7, "1e400", line + "7 (FLOAT): 1e400 stored as inf\n"},
      {"float underflow", 7, "1e-50", line + "7 (FLOAT): 1e-50 stored as 0\n"},
      {"string too long", 8, "elevenchars", line + "8 (STRING 10): elevenchars cut to 10 bytes\n"},
      {"cut inside a character", 8, "Drachenst\xC3\xA4rke",
       line + "8 (STRING 10): Drachenst\xC3\xA4rke cut to 10 bytes, inside a UTF-8 character\n"},
      // Stored as written: no warning.
      {"exact constant with spaces", 1, " RARE ", ""},
      {"constant in a float", 7, "HALF", ""},
      {"constant in a string", 8, "FIREBALL", ""},
      {"negative dword", 3, "-1", ""},
      {"limits", 4, "-128", ""},
      {"hexadecimal float", 7, "0x1p-2", ""},
      {"explicit infinity", 7, "-inf", ""},
      {"zero float", 7, "0.000", ""},
      {"inexact float", 7, "0.1", ""},
      {"spaces around", 5, "  -7  ", ""},
      {"string of its length", 8, "tencharsxx", ""},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string text =
        std::string(fields) + constants + "// note\n" + line_with(c.field, c.value);
    const s_conversion plain = convert_in(dir, text);
    const s_conversion warned = convert_in(dir, text, warn_options());
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.output, plain.output);
    EXPECT_EQ(warned.console, c.warning + plain.console);
  }
}

TEST(TabconvWarn, LinesPartlyIgnoredAndTooManyRecords) {
  TempDir dir;
  const std::string head = std::string(fields) + constants + "// note\n";
  const std::string text = head + good_values + " \t\n//Goblin;" + (good_values + 2) + "\n" +
                           good_values + "x;y;\n";
  const s_conversion run = convert_in(dir, text, warn_options());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, "- Line 12: begins with // but is a data line\n"
                         "- Line 12, field 1 (BYTE): //Goblin stored as 0\n"
                         "- Line 13: 10 values, 8 fields: the last 2 ignored\n" +
                             summary(dir, "9 : 8 Fields, 29 Byte, 6 Strings, 3 Entries => 95"));

  std::string many = "BYTE;\nTABLEID 1\n<ENDSTRING>\n";
  for (int i = 0; i < 65537; ++i) many += "1;\n";
  const s_conversion big = convert_in(dir, many, warn_options());
  EXPECT_EQ(big.status, 0);
  EXPECT_EQ(big.console,
            "- 65537 records: an archive keys at most 65536 records of one table\n" +
                summary(dir, "1 : 1 Fields, 1 Byte, 0 Strings, 65537 Entries => 65545"));
  many.resize(many.size() - 3);
  EXPECT_EQ(convert_in(dir, many, warn_options()).console,
            summary(dir, "1 : 1 Fields, 1 Byte, 0 Strings, 65536 Entries => 65544"));
}

TEST(TabconvWarn, WarningsAndShortLinesAreCapped) {
  TempDir dir;
  std::string text = "BYTE;BYTE;\nTABLEID 1\n<ENDSTRING>\n";
  for (int i = 0; i < 150; ++i) text += "300;1;\n";
  for (int i = 0; i < 120; ++i) text += "1;\n";
  const s_conversion run = convert_in(dir, text, warn_options());
  EXPECT_EQ(run.status, 1);
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    expected += "- Line " + std::to_string(4 + i) + ", field 1 (BYTE): 300 stored as 44\n";
  }
  expected += "- 50 more warnings\n";
  for (int i = 0; i < 100; ++i) {
    expected += "- Line " + std::to_string(154 + i) + ": 1 values, 2 fields expected\n";
  }
  expected += "- 20 more short lines\n- Error reading data\n";
  EXPECT_EQ(run.console, expected);
  EXPECT_FALSE(run.output_exists);
}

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
  const s_conversion first = convert_in(dir, head + good_values + "\n");
  ASSERT_EQ(first.status, 0);
  const s_conversion clean = convert_in(dir, head + good_values + "\n", strict_options());
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.output, first.output);
  const s_conversion lossy = convert_in(dir, head + line_with(1, "300"), strict_options());
  EXPECT_EQ(lossy.status, 1);
  EXPECT_EQ(lossy.console, "- Line 10, field 1 (BYTE): 300 stored as 44\n"
                           "- 1 warnings with -strict: " +
                               dir.path("out.dbt") + " not written\n");
  EXPECT_EQ(lossy.output, first.output);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path(""))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names.size(), 2u);
}

// Options from the third argument on, up to the first that is none.
TEST(TabconvWarn, OptionsEndAtTheFirstOtherArgument) {
  struct s_case {
    std::vector<std::string> options;
    bool echo;
    bool warning;
    int status;
  };
  const s_case cases[] = {
      {{}, false, false, 0},
      {{"-debug"}, true, false, 0},
      {{"-warn"}, false, true, 0},
      {{"-warn", "-debug"}, true, true, 0},
      {{"-debug", "-warn"}, true, true, 0},
      {{"-debug", "-debug"}, true, false, 0},
      {{"-strict", "-debug"}, true, true, 1},
      {{"-x", "-debug"}, false, false, 0},
      {{"-debug", "-x", "-strict"}, true, false, 0},
      {{"-Debug"}, false, false, 0},
      {{"-warn", "extra", "-debug"}, false, true, 0},
  };
  for (const s_case& c : cases) {
    TempDir dir;
    write_text(dir.path("in.txt"), "BYTE;\nTABLEID 1\n<ENDSTRING>\n300;\n");
    std::vector<std::string> words = {"tabconv", dir.path("in.txt"), dir.path("out.dbt")};
    std::string label;
    for (const std::string& option : c.options) {
      words.push_back(option);
      label += option + " ";
    }
    SCOPED_TRACE(label);
    const s_command run = run_command(words);
    const std::string& text = run.console;
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(text.find("Field 0 : type 0") != std::string::npos, c.echo);
    EXPECT_EQ(text.find("300 stored as 44") != std::string::npos, c.warning);
  }
}

// The same bytes and the same lines with -warn, over every text table the
// project keeps: the examples and the fuzz corpus.
TEST(TabconvWarn, WarnChangesNothingButAddsWarnings) {
  std::vector<std::filesystem::path> inputs;
  for (const char* folder : {"examples", "fuzz/corpus/text_table"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TABTOOLS_SOURCE_DIR) / folder)) {
      if (entry.path().extension() == ".txt" || std::string(folder) != "examples") {
        inputs.push_back(entry.path());
      }
    }
  }
  ASSERT_GT(inputs.size(), 100u);
  TempDir dir;
  for (const std::filesystem::path& input : inputs) {
    SCOPED_TRACE(input.string());
    bool exists = false;
    const std::string text = read_text(input.string(), &exists);
    const s_conversion plain = convert_in(dir, text);
    const s_conversion warned = convert_in(dir, text, warn_options());
    EXPECT_EQ(warned.status, plain.status);
    EXPECT_EQ(warned.output_exists, plain.output_exists);
    EXPECT_EQ(warned.output, plain.output);
    // Dropping the warning lines leaves the plain run's lines.
    std::string kept;
    std::size_t start = 0;
    while (start < warned.console.size()) {
      std::size_t end = warned.console.find('\n', start);
      end = end == std::string::npos ? warned.console.size() : end + 1;
      const std::string line = warned.console.substr(start, end - start);
      const bool warning = line.find(", field ") != std::string::npos ||
                           line.find(": begins with // but") != std::string::npos ||
                           line.find(" fields: the last ") != std::string::npos ||
                           line.find(" more warnings\n") != std::string::npos ||
                           line.find(" records: an archive keys") != std::string::npos;
      if (!warning) kept += line;
      start = end;
    }
    EXPECT_EQ(kept, plain.console);
  }
}

// With the debug echo, the warnings follow the data section's line end.
TEST(TabconvWarn, WarningsComeAfterTheDebugEcho) {
  TempDir dir;
  s_tabconv_options options = warn_options();
  options.debug = true;
  const s_conversion run = convert_in(dir, "BYTE;\nTABLEID 1\n<ENDSTRING>\n300;\n7;\n", options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, "Field 0 : type 0, length 1\nTableID 1\n\n0:300\n0:7\n"
                         "- Line 4, field 1 (BYTE): 300 stored as 44\n" +
                             summary(dir, "1 : 1 Fields, 1 Byte, 0 Strings, 2 Entries => 10"));
}
