// The header reader: what the three passes leave in the schema and in the
// line reader, which the converter's output shows only in part.
#include "texttable/header_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "text_streams.h"

namespace {

struct s_header_run {
  e_header_result result;
  std::string console;
  std::string next_line;  // the line the reader hands out after the header
};

s_header_run read_from(std::FILE* stream, s_schema* schema) {
  LineReader lines(stream);
  Console console;
  s_header_run run;
  run.result = read_header(&lines, schema, false, console.stream());
  run.console = console.text();
  run.next_line = lines.next() ? lines.line() : "";
  return run;
}

s_header_run read_text(const std::string& text, s_schema* schema) {
  std::FILE* stream = stream_of(text);
  if (stream == nullptr) return {e_header_result::field_failed, "no stream", ""};
  const s_header_run run = read_from(stream, schema);
  std::fclose(stream);
  return run;
}

std::unique_ptr<s_schema> new_schema() {
  std::unique_ptr<s_schema> schema(new s_schema);
  std::memset(schema.get(), 0x55, sizeof *schema);  // no zeros to lean on
  return schema;
}

std::vector<std::string> constant_names(const s_schema& schema) {
  std::vector<std::string> names;
  for (int i = 0; i < schema.nb_string; ++i) {
    names.push_back(std::string(schema.constr[i].str) + "=" + schema.constr[i].value);
  }
  return names;
}

}  // namespace

// Fields, record length, table ID and constants as declared, the line after
// the end of strings next, and nothing left of an earlier header.
TEST(HeaderReader, SchemaHoldsTheDeclarationsAndTheNextLineIsTheFirstAfterThem) {
  std::unique_ptr<s_schema> schema = new_schema();
  const s_header_run first = read_text(
      "BYTE;INT;WORD;TINY;STRING 20;FLOAT;\r\nTABLEID 4\nCONSTR=2\nHELLO=8 more\nA==x\n"
      "<ENDSTRING> rest\r\n// comment\r\n1;2;\n",
      schema.get());
  ASSERT_EQ(first.result, e_header_result::ok) << first.console;
  EXPECT_EQ(first.console, "");
  EXPECT_EQ(first.next_line, "// comment\n");
  EXPECT_EQ(schema->nb_field, 6);
  EXPECT_EQ(schema->entry_size, 33u);
  EXPECT_EQ(schema->tableID, 4);
  EXPECT_EQ(schema->field[4].type, type_string);
  EXPECT_EQ(schema->field[4].size, 20);
  EXPECT_EQ(constant_names(*schema), (std::vector<std::string>{"CONSTR=2", "HELLO=8", "A==x"}));

  const s_header_run second =
      read_text("STRING;+20x;SHORT\tx\nTABLEID 0\n<ENDSTRING>\n", schema.get());
  ASSERT_EQ(second.result, e_header_result::field_failed);
  const s_header_run third = read_text("STRING 020 DWORD;\nTABLEID 254\n<ENDSTRING>", schema.get());
  ASSERT_EQ(third.result, e_header_result::ok) << third.console;
  EXPECT_EQ(third.next_line, "");
  EXPECT_EQ(schema->nb_field, 2);
  EXPECT_EQ(schema->entry_size, 25u);
  EXPECT_EQ(schema->tableID, 254);
  EXPECT_EQ(schema->nb_string, 0);
}

// Names of 99 characters and texts of 14 are kept whole, each with its
// zero byte; 200 constants fit.
TEST(HeaderReader, ConstantsAtTheirLimitsAreKeptWhole) {
  std::string text = "BYTE;\nTABLEID 1\n";
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    const std::string name = std::string(99 - 3, 'N') + std::to_string(100 + i);
    const std::string value = std::string(14 - 3, '7') + std::to_string(100 + i);
    text += name + "=" + value + "\n";
    expected.push_back(name + "=" + value);
  }
  std::unique_ptr<s_schema> schema = new_schema();
  const s_header_run run = read_text(text + "<ENDSTRING>\n", schema.get());
  ASSERT_EQ(run.result, e_header_result::ok) << run.console;
  EXPECT_EQ(constant_names(*schema), expected);
  EXPECT_EQ(std::strlen(schema->constr[199].str), 99u);
  EXPECT_EQ(std::strlen(schema->constr[199].value), 14u);
}

// A read error fails the pass it happens in and is not taken for anything
// the input holds: naming it is the caller's.
TEST(HeaderReader, ReadErrorFailsThePassItHappensIn) {
  const std::string text = "BYTE;INT;\nTABLEID 3\nA=1\nB=2\n<ENDSTRING>\n1;2;\n";
  struct s_case {
    std::size_t fail_at;
    e_header_result result;
  };
  const s_case cases[] = {
      {0, e_header_result::field_failed},     {5, e_header_result::field_failed},
      {10, e_header_result::tableid_failed},  {15, e_header_result::tableid_failed},
      {20, e_header_result::strings_failed},  {30, e_header_result::strings_failed},
      {text.size() - 5, e_header_result::ok},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.fail_at);
    FailingText source(text, c.fail_at);
    std::FILE* stream = source.open();
    ASSERT_NE(stream, nullptr);
    std::unique_ptr<s_schema> schema = new_schema();
    const s_header_run run = read_from(stream, schema.get());
    std::fclose(stream);
    EXPECT_EQ(run.result, c.result);
    // Neither a NUL byte nor a missing end line, nor a field or table ID.
    EXPECT_EQ(run.console, "");
  }
}
