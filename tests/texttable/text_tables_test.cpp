// Tests of reading the text tables a program that reads table files back
// is given: layouts, names, and the messages for each failure.
#include "texttable/text_tables.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console.h"
#include "temp_dir.h"

namespace {

// Outcome of one read: the returned flag, and everything the read wrote to the console, so a test
// can compare the output whole.
struct s_read {
  bool ok;
  std::string messages;
};

// Runs read_text_tables with its messages sent to a Console of its own, so the text returned
// belongs to this call alone.
s_read read_all(const std::vector<std::string>& paths, const char* lead, text_table_list* tables) {
  Console console;
  std::vector<const char*> names;
  // These pointers borrow the strings in paths, which must stay unchanged until the read returns.
  for (const std::string& path : paths) names.push_back(path.c_str());
  const bool ok = read_text_tables(names, tables, {console.stream(), lead, "prog"});
  return {ok, console.text()};
}

TEST(TextTables, LayoutsAndNamesAreReadAndFoundByTable) {
  TempDir dir;
  // The // line after <ENDSTRING> supplies the field names, one for each of the two fields.
  write_text(dir.path("a.txt"), "BYTE;STRING 4;\nTABLEID 4\n<ENDSTRING>\n// hp; name\n1;ab;\n");
  // With no names line, named stays false and the WORD field gets the name f1_word, from its place
  // counted from 1 and its type.
  write_text(dir.path("b.txt"), "WORD;\nTABLEID 7\n<ENDSTRING>\n");
  text_table_list tables;
  const s_read read = read_all({dir.path("a.txt"), dir.path("b.txt")}, "", &tables);
  ASSERT_TRUE(read.ok) << read.messages;
  EXPECT_EQ(read.messages, "");
  ASSERT_EQ(tables.size(), 2u);
  const s_text_table* four = find_text_table(tables, 4);
  // ASSERT rather than EXPECT, since the lines below dereference the pointer.
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->schema.nb_field, 2);
  EXPECT_TRUE(four->named);
  EXPECT_EQ(four->names, (std::vector<std::string>{"hp", "name"}));
  const s_text_table* seven = find_text_table(tables, 7);
  ASSERT_NE(seven, nullptr);
  EXPECT_FALSE(seven->named);
  EXPECT_EQ(seven->names, (std::vector<std::string>{"f1_word"}));
  EXPECT_EQ(find_text_table(tables, 5), nullptr);
}

// Each failure is named with its file, after the lead; a failed open adds
// the system's reason under the program's name.
TEST(TextTables, FailuresNameTheFileAfterTheLead) {
  TempDir dir;
  write_text(dir.path("a.txt"), "BYTE;\nTABLEID 4\n<ENDSTRING>\n");
  write_text(dir.path("same.txt"), "WORD;\nTABLEID 4\n<ENDSTRING>\n");
  write_text(dir.path("bad.txt"), "NOTYPE;\nTABLEID 4\n<ENDSTRING>\n");
  write_text(dir.path("nul.txt"), std::string("BYTE;\nTABLE\0ID 4\n<ENDSTRING>\n", 27));
  const std::string a = dir.path("a.txt");
  const std::string none = dir.path("none.txt");
  const std::string same = dir.path("same.txt");
  const std::string bad = dir.path("bad.txt");
  const std::string nul = dir.path("nul.txt");
  // The last path is the one that fails, and messages is the complete output, including lines that
  // do not carry the lead.
  struct s_failure_case {
    std::vector<std::string> paths;
    std::string messages;
  };
  const std::vector<s_failure_case> cases = {
      {{a, none},
       "L: Cannot open text table " + none + "\nprog: " + none + ": No such file or directory\n"},
      {{"/dev/zero"}, "L: /dev/zero is not a file or a pipe\n"},
      {{a, same}, "L: Text tables " + a + " and " + same + " both describe table 4\n"},
      {{bad}, "- Field type NOTYPE not recognised\nL: - Error reading the Field structure of " + bad + "\n"},
      {{nul}, "- Line 2: NUL byte\nL: Cannot read text table " + nul + "\n"},
  };
  for (const s_failure_case& c : cases) {
    SCOPED_TRACE(c.paths.back());
    // A new list per case, so that table 4 from one case cannot clash with table 4 in the next.
    text_table_list tables;
    const s_read read = read_all(c.paths, "L: ", &tables);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.messages, c.messages);
  }
}

}  // namespace
