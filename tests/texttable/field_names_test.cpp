// Field names from the comment line after <ENDSTRING>, or by position and type.
#include "texttable/field_names.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// BYTE;STRING 12;WORD;FLOAT;
s_schema four_fields() {
  s_schema schema{};
  schema.nb_field = 4;
  schema.field[0] = {type_byte, 1};
  schema.field[1] = {type_string, 12};
  schema.field[2] = {type_word, 2};
  schema.field[3] = {type_float, 4};
  return schema;
}

TEST(FieldNames, ReadsOneNamePerFieldOrNone) {
  const std::vector<std::string> named = {"level", "name", "hp", "speed"};
  // The semicolon after the last name may be missing, but a second one there adds an empty fifth
  // item, which refuses the whole line.
  const struct {
    const char* line;
    bool names;
  } cases[] = {
      {"// level; name; hp; speed;\n", true},
      {"// level; name; hp; speed\n", true},
      {"//level;name;hp;speed;", true},
      {"//\tlevel ;  name\t; hp ; speed ;\r\n", true},
      {"// level; name; hp;\n", false},                 // one too few
      {"// level; name; hp; speed; more;\n", false},    // one too many
      {"// level; name; hp; speed;;\n", false},         // an empty item
      {"// level; name; hit points; speed;\n", false},  // a space inside
      {"// level; name; 2hp; speed;\n", false},         // a digit first
      {"// level; name; level; speed;\n", false},       // twice the same
      {"// level; key; hp; speed;\n", false},           // the dumps' own column
      {"// table; name; hp; speed;\n", false},
      {"// level; n\xC3\xA4me; hp; speed;\n", false},   // not ASCII
      {"level; name; hp; speed;\n", false},             // no comment
      {"/ level; name; hp; speed;\n", false},
      {"", false},
  };
  const s_schema schema = four_fields();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Starts with an old entry to show that a refused line leaves the list empty and an accepted
    // one replaces what was there.
    std::vector<std::string> names = {"left over"};
    EXPECT_EQ(read_field_names(c.line, schema, &names), c.names);
    EXPECT_EQ(names, c.names ? named : std::vector<std::string>());
  }
}

TEST(FieldNames, NamesFieldsByPositionAndTypeWithoutALine) {
  std::vector<std::string> names;
  // Without a line the names are made up, and false tells the caller so; the names are filled in
  // either way. A string's size stays out of its name: STRING 12 in second place gives f2_string.
  EXPECT_FALSE(field_names(nullptr, four_fields(), &names));
  EXPECT_EQ(names, (std::vector<std::string>{"f1_byte", "f2_string", "f3_word", "f4_float"}));
  // Emptied so that the names checked next can only come from the next call.
  names.clear();
  // This comment holds one item with spaces for four fields, so it is passed over and the made-up
  // names are used.
  EXPECT_FALSE(field_names("// a comment\n", four_fields(), &names));
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(names[3], "f4_float");
  names.clear();
  EXPECT_TRUE(field_names("// a; b; c; d;\n", four_fields(), &names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(FieldNames, DefaultNamesNameEveryType) {
  // Indexed by the type's number, so the entries must stand in the order of the type constants; a
  // type added without a name here would leave a null pointer at the end.
  const char* const expected[type_count] = {"f1_byte", "f1_word", "f1_dword", "f1_tiny",
                                            "f1_short", "f1_int", "f1_float", "f1_string"};
  for (int type = 0; type < type_count; ++type) {
    EXPECT_EQ(default_field_name(0, {static_cast<std::int8_t>(type), 1}), expected[type]);
  }
  // The index counts from 0 and the name from 1, so 99 gives f100.
  EXPECT_EQ(default_field_name(99, {type_int, 4}), "f100_int");
}

}  // namespace
