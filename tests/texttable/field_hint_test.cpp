// What a hint says about a field type that is not recognised.
#include "texttable/field_hint.h"

#include <string>

#include <gtest/gtest.h>

// Passes unrecognised items to field_type_hint and compares the whole message, since a tab, a line
// feed, wrong case and unprintable bytes each have their own wording and other items get the list
// of types.
TEST(FieldHint, SaysWhatIsWrongAndNeverShowsRawBytes) {
  struct s_case {
    const char* item;
    const char* hint;
  };
  // The literal before BYTE is split because the B would otherwise be read as part of the hex
  // escape.
  const s_case cases[] = {
      {"\tSTRING", "field type \\x09STRING holds a tab: fields are separated by ';'"},
      {"INT\n", "field type INT ends the line without ';': the line feed is read as part of it"},
      {"Float", "field type Float: types are written in upper case, FLOAT"},
      {"\xEF\xBB\xBF" "BYTE", "field type \\xEF\\xBB\\xBFBYTE holds bytes that are not printable"},
      {"BOOL", "field type BOOL is none of BYTE, WORD, DWORD, TINY, SHORT, INT, FLOAT, STRING n"},
      {"BYTES", "field type BYTES is none of BYTE, WORD, DWORD, TINY, SHORT, INT, FLOAT, STRING n"},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.item);
    char hint[256];
    field_type_hint(c.item, hint, sizeof hint);
    EXPECT_EQ(std::string(hint), c.hint);
  }
  // Of the 60 characters 40 are shown, then three dots.
  char hint[256];
  field_type_hint(std::string(60, 'X').c_str(), hint, sizeof hint);
  EXPECT_EQ(std::string(hint), "field type " + std::string(40, 'X') +
                                   "... is none of BYTE, WORD, DWORD, TINY, SHORT, INT, FLOAT, "
                                   "STRING n");
}
