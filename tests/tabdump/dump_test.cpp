// A large table's text dump: what is said of its records comes before its
// field line, and its records follow in order, whether they were formatted
// as they were checked or checked first.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabdump/tabdump.h"
#include "tests/support/console.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char fields[] = "STRING 1000;INT;\nTABLEID 4\n<ENDSTRING>\n";
constexpr std::size_t text_width = 1001;
constexpr std::size_t record_length = text_width + 4;
// Wide records: the first 4096 or so are formatted as they are checked,
// those past them are checked first; parts hold 4096.
constexpr int nb_records = 9000;

struct s_unclean {
  int key;
  const char* text;  // the STRING's bytes, up to its width
  std::size_t size;
};
const s_unclean unclean[] = {
    {3, "x;y", 3}, {4100, "x\ny", 3}, {4500, "ab\0c", 4}, {8999, "", 0}};

// The record of key: "r<key>" and the key, or an unclean text.
std::string record(int key) {
  std::string bytes(record_length, '\0');
  std::string text = "r" + std::to_string(key);
  for (const s_unclean& u : unclean) {
    if (u.key == key) text.assign(u.text, u.size);
  }
  bytes.replace(0, text.size(), text);
  const std::uint32_t value = static_cast<std::uint32_t>(key);
  for (int i = 0; i < 4; ++i) bytes[text_width + i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// The data line of key, as value_text writes it.
std::string data_line(int key) {
  const std::string bytes = record(key);
  return std::string(bytes.c_str()) + ";" + std::to_string(key) + ";\n";
}

TEST(TabdumpText, SaysAllOfALargeTableBeforeItsFieldsAndKeepsItsRecordsInOrder) {
  TempDir dir;
  std::string table_file = {static_cast<char>(record_length & 0xFF),
                            static_cast<char>(record_length >> 8), 4, 0, 0, 0, 0, 0};
  for (int key = 0; key < nb_records; ++key) table_file += record(key);
  write_text(dir.path("t.dbt"), table_file);
  write_text(dir.path("t.txt"), fields);
  std::string expected = fields;
  for (int key = 0; key < nb_records; ++key) expected += data_line(key);
  expected += "<ENDDATA>\n";

  std::string words[] = {"tabdump", dir.path("t.dbt"), dir.path("t.txt")};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data()};
  s_dump_options options;
  ASSERT_EQ(parse_command_line(3, argv, &options), e_dump_command::dump);
  for (std::size_t workers : {0, 3}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    // One stream for both: the messages show where they stand.
    Console both;
    EXPECT_EQ(run_dump(options, both.stream(), both.stream(), workers), 1);
    const std::string text = both.text();
    std::size_t at = 0;
    for (const s_unclean& u : unclean) {
      const std::size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos);
      const std::string line = text.substr(at, end - at);
      EXPECT_NE(line.find("Table 4 key " + std::to_string(u.key) + " field 0 (STRING 1000)"),
                std::string::npos)
          << line;
      at = end + 1;
    }
    EXPECT_TRUE(text.compare(at, std::string::npos, expected) == 0) << text.substr(0, 2000);
  }
}

}  // namespace
