// The one-pass name search against the substring rule it stands for.
#include "texttable/constant_matcher.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "texttable/value_encoding.h"

namespace {

// Holds ConstantMatcher to the answers of find_constant: of the constants whose names occur in a
// text, the one defined first wins, and -1 means that none occurs. The tests make a schema from a
// list of names and build the matcher from it, which must succeed before anything is asked of it.
// Hand-written cases fix the expected index, while random ones only compare the two searches.
s_schema schema_of(const std::vector<std::string>& names) {
  // Zeroed, so nb_string starts at 0 and serves as the index of the next entry; a name's place in
  // the list is thus the index a search returns.
  s_schema schema{};
  for (const std::string& name : names) {
    std::strcpy(schema.constr[schema.nb_string].str, name.c_str());
    std::strcpy(schema.constr[schema.nb_string].value, "1");
    ++schema.nb_string;
  }
  return schema;
}

int found(const ConstantMatcher& matcher, const std::string& text) {
  return matcher.find(text.data(), text.data() + text.size());
}

// The substring rule, as the converter always had it.
int first_by_substring(const s_schema& schema, const std::string& text) {
  const s_constr* constant = find_constant(schema, text.c_str());
  // The distance from the start of constr is the definition index, which makes the result
  // comparable with the matcher's.
  return constant == nullptr ? -1 : static_cast<int>(constant - schema.constr);
}

}  // namespace

TEST(ConstantMatcher, FindsTheFirstConstantInDefinitionOrder) {
  struct s_case {
    const char* label;
    std::vector<std::string> names;
    std::string text;
    int expected;
  };
  // In "ABABAC" the search reads ABA, then meets B where ABAC needs C. BAB ends there, at index 1,
  // but ABAC follows from offset 2 and is defined earlier, so the answer is 0.
  const s_case cases[] = {
      {"none", {"HELLO", "CONSTR"}, "123", -1},
      {"whole value", {"HELLO", "CONSTR"}, "CONSTR", 1},
      {"inside other text", {"HELLO", "CONSTR"}, " xHELLOx ", 0},
      {"earlier definition wins over earlier position", {"FIRE", "FIREBALL"}, "FIREBALL", 0},
      {"later name found first in the text", {"BALL", "FIRE"}, "FIREBALL", 0},
      {"name inside another name", {"ELL", "HELLO"}, "HELLO", 0},
      {"longer name defined first", {"HELLO", "ELL"}, "HELLO", 0},
      {"only the shorter occurs", {"HELLO", "ELL"}, "HELL", 1},
      {"suffix after a failed prefix", {"ABAC", "BAB"}, "ABABAC", 0},
      {"duplicate names", {"X", "A", "A"}, "A", 1},
      {"a digit as a name", {"HELLO", "5"}, "125", 1},
      {"empty text", {"A"}, "", -1},
      {"name longer than the text", {"ABCDEF"}, "ABC", -1},
      {"bytes above 127", {"\xC3\xA4"}, "B\xC3\xA4r", 0},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    const s_schema schema = schema_of(c.names);
    ConstantMatcher matcher;
    ASSERT_TRUE(matcher.build(schema));
    EXPECT_EQ(found(matcher, c.text), c.expected);
    EXPECT_EQ(first_by_substring(schema, c.text), c.expected);
  }
}

TEST(ConstantMatcher, NumericNamesAreTold) {
  // One numeric name is enough, as in HELLO with 12. e5 and -.5E count although neither is a
  // complete number; the x in 1x rules that name out.
  const struct {
    std::vector<std::string> names;
    bool numeric;
  } cases[] = {{{"HELLO"}, false}, {{"HELLO", "12"}, true}, {{"e5"}, true},
               {{"-.5E"}, true},   {{"1x"}, false},         {{}, false}};
  for (const auto& c : cases) {
    ConstantMatcher matcher;
    ASSERT_TRUE(matcher.build(schema_of(c.names)));
    EXPECT_EQ(matcher.numeric_names(), c.numeric) << (c.names.empty() ? "" : c.names[0]);
  }
}

// Few letters, so that names overlap, nest and repeat.
TEST(ConstantMatcher, AgreesWithTheSubstringRuleOnRandomNames) {
  std::mt19937 random(7);
  const char letters[] = "ABC1";
  const auto text_of = [&](int longest) {
    std::string text;
    const int length = static_cast<int>(random() % static_cast<unsigned>(longest + 1));
    // The 4 leaves out the zero byte that ends letters.
    for (int i = 0; i < length; ++i) text += letters[random() % 4];
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> names;
    const int count = 1 + static_cast<int>(random() % 200);
    for (int i = 0; i < count; ++i) {
      std::string name = text_of(round % 2 == 0 ? 4 : 12);
      // An empty name would be a substring of any text, so it becomes "A".
      names.push_back(name.empty() ? "A" : name);
    }
    const s_schema schema = schema_of(names);
    ConstantMatcher matcher;
    ASSERT_TRUE(matcher.build(schema));
    for (int i = 0; i < 50; ++i) {
      const std::string text = text_of(30);
      ASSERT_EQ(found(matcher, text), first_by_substring(schema, text)) << text;
    }
  }
}

// The largest automaton: 200 names of 99 characters, all different.
TEST(ConstantMatcher, LongestNamesFit) {
  std::vector<std::string> names;
  for (int i = 0; i < max_strings; ++i) {
    std::string name(name_chars, 'N');
    // The numbers 100 to 299 replace three characters each, so the names differ and keep their
    // full length.
    name.replace(0, 3, std::to_string(100 + i));
    names.push_back(name);
  }
  const s_schema schema = schema_of(names);
  ConstantMatcher matcher;
  ASSERT_TRUE(matcher.build(schema));
  // Name 150 stands first in the text, yet 7 is the lower index.
  EXPECT_EQ(found(matcher, "x" + names[150] + names[7]), 7);
  EXPECT_EQ(found(matcher, names[150].substr(0, 98)), -1);
}
