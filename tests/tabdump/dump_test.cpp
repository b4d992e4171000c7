// A large table's text dump: what is said of its records comes before its
// field line, and its records follow in order, whether they were formatted
// as they were checked or checked first; files written hold their text and
// no room past it.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabdump/tabdump.h"
#include "texttable/schema.h"
#include "texttable/value_text.h"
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

// The room a file holds on its device, beyond its size rounded up to
// whole blocks.
long long room_past_end(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return -1;
  const long long blocks_of_size = (status.st_size + status.st_blksize - 1) / status.st_blksize;
  return static_cast<long long>(status.st_blocks) * 512 - blocks_of_size * status.st_blksize;
}

// Room asked for ahead of the writes never lies past what was written,
// through the safe writer or into a standard output that is a file.
TEST(TabdumpOutput, FilesTakeNoRoomPastTheirText) {
  TempDir dir;
  std::string table_file = {static_cast<char>(record_length & 0xFF),
                            static_cast<char>(record_length >> 8), 4, 0, 0, 0, 0, 0};
  // Clean records of long texts, parts of a few hundred kilobytes.
  for (int key = 0; key < nb_records; ++key) {
    std::string bytes = record(key);
    bytes.replace(0, 100, std::string(100, 'a'));
    table_file += bytes;
  }
  write_text(dir.path("t.dbt"), table_file);
  write_text(dir.path("t.txt"), fields);
  std::string words[] = {"tabdump", dir.path("t.dbt"), dir.path("t.txt"),
                         "--output=" + dir.path("out.txt")};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
  s_dump_options to_file;
  ASSERT_EQ(parse_command_line(4, argv, &to_file), e_dump_command::dump);
  s_dump_options to_stdout;
  ASSERT_EQ(parse_command_line(3, argv, &to_stdout), e_dump_command::dump);
  Console console;
  Console in_memory;
  ASSERT_EQ(run_dump(to_stdout, in_memory.stream(), console.stream(), 0), 0) << console.text();
  ASSERT_GT(in_memory.text().size(), nb_records * std::size_t{100});
  EXPECT_EQ(run_dump(to_file, in_memory.stream(), console.stream(), 2), 0);
  std::FILE* stdout_file = std::fopen(dir.path("stdout.txt").c_str(), "wb");
  ASSERT_NE(stdout_file, nullptr);
  // Something before the dump: the offset it starts at is not 0.
  std::fputs("before\n", stdout_file);
  std::fflush(stdout_file);
  EXPECT_EQ(run_dump(to_stdout, stdout_file, console.stream(), 2), 0);
  std::fclose(stdout_file);
  EXPECT_TRUE(read_text(dir.path("stdout.txt")) == "before\n" + in_memory.text());
  EXPECT_TRUE(read_text(dir.path("out.txt")) == in_memory.text());
  for (const char* name : {"stdout.txt", "out.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_GE(room_past_end(dir.path(name)), -4096);
    EXPECT_LE(room_past_end(dir.path(name)), 64 * 1024);
  }
}

// A CSV cell of a STRING: its bytes up to the last one that is not zero,
// in quotes with its quotes doubled when it holds a comma, a quote or a
// line end.
std::string csv_cell(const std::string& bytes) {
  const std::size_t end = bytes.find_last_not_of('\0');
  const std::string text = end == std::string::npos ? "" : bytes.substr(0, end + 1);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? "\"\"" : std::string(1, c);
  return quoted + "\"";
}

// The dump of s.dbt in dir with its text table s.txt in format, which
// must succeed; "" when its words do not parse.
std::string clean_dump(const TempDir& dir, const char* format) {
  std::string words[] = {"tabdump", format, dir.path("s.dbt"), dir.path("s.txt")};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
  s_dump_options options;
  const e_dump_command command = parse_command_line(4, argv, &options);
  EXPECT_EQ(command, e_dump_command::dump);
  if (command != e_dump_command::dump) return "";
  Console out;
  Console console;
  EXPECT_EQ(run_dump(options, out.stream(), console.stream(), 0), 0) << console.text();
  return out.text();
}

// Every width around the sizes the cells are read in (8, 16, 64 bytes),
// of bytes that make cells quoted or end texts anywhere.
TEST(TabdumpCsv, StringCellsOfEveryWidthAreTheirBytesQuotedWhenNeeded) {
  TempDir dir;
  std::mt19937 random(3);
  static const char pieces[] = {'a', 'z', ' ', ',', '"', '\r', '\n', '\0', '\0', '\0'};
  for (int length : {1, 6, 7, 8, 14, 15, 16, 17, 30, 31, 32, 33, 47, 62, 63, 64, 65, 100}) {
    SCOPED_TRACE("STRING " + std::to_string(length));
    const std::size_t width = static_cast<std::size_t>(length) + 1;
    std::string table_file = {static_cast<char>(width), 0, 9, 0, 0, 0, 0, 0};
    std::string expected;
    for (int key = 0; key < 300; ++key) {
      std::string bytes(width, '\0');
      // Texts of any length, the field's last bytes included.
      const std::size_t used = random() % (width + 1);
      for (std::size_t i = 0; i < used; ++i) bytes[i] = pieces[random() % sizeof pieces];
      table_file += bytes;
      expected += "9," + std::to_string(key) + "," + csv_cell(bytes) + "\r\n";
    }
    write_text(dir.path("s.dbt"), table_file);
    write_text(dir.path("s.txt"), "STRING " + std::to_string(length) + ";\nTABLEID 9\n<ENDSTRING>\n");
    const std::string text = clean_dump(dir, "--format=csv");
    ASSERT_NE(text.find("\r\n"), std::string::npos);
    const std::size_t rows = text.find("\r\n") + 2;
    EXPECT_TRUE(text.compare(rows, std::string::npos, expected) == 0) << text.substr(0, 600);
  }
}

// A table of STRING and BYTE records dumped as text: its messages' keys,
// in order; *out the dump.
std::vector<int> keys_named(const TempDir& dir, int length, const std::vector<std::string>& texts,
                            std::string* out) {
  const std::size_t width = static_cast<std::size_t>(length) + 1;
  std::string table_file = {static_cast<char>(width + 1), 0, 9, 0, 0, 0, 0, 0};
  for (std::size_t key = 0; key < texts.size(); ++key) table_file += texts[key] + static_cast<char>(key);
  write_text(dir.path("s.dbt"), table_file);
  write_text(dir.path("s.txt"), "STRING " + std::to_string(length) + ";BYTE;\nTABLEID 9\n<ENDSTRING>\n");
  std::string words[] = {"tabdump", dir.path("s.dbt"), dir.path("s.txt")};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data()};
  s_dump_options options;
  if (parse_command_line(3, argv, &options) != e_dump_command::dump) return {-1};
  Console dump;
  Console console;
  run_dump(options, dump.stream(), console.stream(), 0);
  *out = dump.text();
  std::vector<int> said;
  const std::string messages = console.text();
  for (std::size_t at = messages.find(" key "); at != std::string::npos; at = messages.find(" key ", at + 1)) {
    said.push_back(std::atoi(messages.c_str() + at + 5));
  }
  return said;
}

// The text dump of STRINGs of every width around the sizes they are read
// in: a record is named exactly when its text cannot convert back (as
// value_text tells, or as a first value beginning with "<ENDDATA>"), alone
// among clean ones or among any bytes, and its data line holds the text up
// to the first zero byte.
TEST(TabdumpText, StringValuesOfEveryWidthAreCheckedAndWrittenExactly) {
  TempDir dir;
  std::mt19937 random(4);
  static const char pieces[] = {'a', 'z', ' ', ';', '\n', '\r', '\0', '\0', '\0', '\0'};
  for (int length : {1, 7, 8, 14, 15, 16, 17, 31, 32, 33, 47, 62, 63, 64, 65, 100}) {
    SCOPED_TRACE("STRING " + std::to_string(length));
    const std::size_t width = static_cast<std::size_t>(length) + 1;
    const s_field field{type_string, length};
    // Each way a text can fail, alone at key 20 of clean texts.
    const std::string clean = std::string(1, 'v') + std::string(width - 1, '\0');
    std::string tail = clean;
    tail[width - 1] = 'x';
    std::string dirty[] = {std::string(width, '\0'), std::string(width, 'u'), tail, clean, clean,
                           clean};
    dirty[3][width / 2] = ';';
    dirty[4][0] = '\n';
    dirty[5].replace(0, std::min<std::size_t>(9, width - 1), "<ENDDATA>", 0, std::min<std::size_t>(9, width - 1));
    for (const std::string& text : dirty) {
      std::vector<std::string> texts(40, clean);
      texts[20] = text;
      const bool fails = value_loss(field, reinterpret_cast<const unsigned char*>(text.data())) !=
                             e_value_loss::none ||
                         text.compare(0, 9, "<ENDDATA>") == 0;
      std::string out;
      EXPECT_EQ(keys_named(dir, length, texts, &out), fails ? std::vector<int>{20} : std::vector<int>{})
          << text;
    }
    std::vector<std::string> texts;
    std::string lines;
    std::vector<int> named;
    for (int key = 0; key < 200; ++key) {
      std::string bytes(width, '\0');
      const std::size_t used = random() % (width + 1);
      for (std::size_t i = 0; i < used; ++i) bytes[i] = pieces[random() % sizeof pieces];
      texts.push_back(bytes);
      if (value_loss(field, reinterpret_cast<const unsigned char*>(bytes.data())) != e_value_loss::none) {
        named.push_back(key);
      }
      lines += std::string(bytes.c_str()) + ";" + std::to_string(key) + ";\n";
    }
    std::string out;
    EXPECT_EQ(keys_named(dir, length, texts, &out), named);
    EXPECT_TRUE(out.compare(out.find("<ENDSTRING>\n") + 12, std::string::npos, lines + "<ENDDATA>\n") == 0)
        << out.substr(0, 600);
  }
}

// A JSON string of text's bytes up to the last that is not zero, as
// written for the pieces below.
std::string json_text(std::string text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\0' || c == '\n') {
      quoted += c == '\0' ? "\\u0000" : "\\u000a";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// Appends the count bytes of value, lowest first.
void put_bytes(std::uint32_t value, int count, std::string* out) {
  for (int i = 0; i < count; ++i) *out += static_cast<char>(value >> (8 * i));
}

// Records of every integer type at their ends and between, and STRINGs of
// every width around the sizes they are read in, as JSON lines: each value
// as its type reads it, each text up to its last byte that is not zero.
TEST(TabdumpJson, IntegersAndStringsOfEveryWidthAreWrittenExactly) {
  TempDir dir;
  std::mt19937 random(5);
  static const char pieces[] = {'a', 'z', ' ', '"', '\\', '\n', '\0', '\0', '\0'};
  static const std::uint32_t ends[] = {0, 1, 9, 10, 99, 100, 999, 1000, 9999, 10000, 99999999,
                                       100000000, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF,
                                       0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  for (int length : {1, 6, 7, 8, 14, 15, 16, 17, 31, 32, 33, 64, 65}) {
    SCOPED_TRACE("STRING " + std::to_string(length));
    const std::size_t width = static_cast<std::size_t>(length) + 1;
    std::string table_file = {static_cast<char>(width + 14), 0, 9, 0, 0, 0, 0, 0};
    std::string expected;
    for (int key = 0; key < 300; ++key) {
      const std::uint32_t value = key < 21 ? ends[key] : static_cast<std::uint32_t>(random());
      std::string bytes(width, '\0');
      const std::size_t used = random() % (width + 1);
      for (std::size_t i = 0; i < used; ++i) bytes[i] = pieces[random() % sizeof pieces];
      table_file += static_cast<char>(value);  // BYTE
      table_file += bytes;
      put_bytes(value, 1, &table_file);  // TINY
      put_bytes(value, 2, &table_file);  // WORD
      put_bytes(value, 2, &table_file);  // SHORT
      put_bytes(value, 4, &table_file);  // INT
      put_bytes(value, 4, &table_file);  // DWORD
      expected += "{\"table\":9,\"key\":" + std::to_string(key) + ",\"f1_byte\":" +
                  std::to_string(value & 0xFF) + ",\"f2_string\":" + json_text(bytes) +
                  ",\"f3_tiny\":" + std::to_string(static_cast<std::int8_t>(value)) +
                  ",\"f4_word\":" + std::to_string(value & 0xFFFF) +
                  ",\"f5_short\":" + std::to_string(static_cast<std::int16_t>(value)) +
                  ",\"f6_int\":" + std::to_string(static_cast<std::int32_t>(value)) +
                  ",\"f7_dword\":" + std::to_string(value) + "}\n";
    }
    write_text(dir.path("s.dbt"), table_file);
    write_text(dir.path("s.txt"), "BYTE;STRING " + std::to_string(length) +
                                      ";TINY;WORD;SHORT;INT;DWORD;\nTABLEID 9\n<ENDSTRING>\n");
    EXPECT_EQ(clean_dump(dir, "--format=jsonl"), expected);
  }
}

}  // namespace
