// An archive's entries are dumped as the store holds them once loaded,
// whether they are read where they lie or through the store: in its order,
// equal tags as it arranges them, damage as it finds it. A file that a
// dump would replace is read as far as telling what it is.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/archive_format.h"
#include "store/database.h"
#include "tests/tabdump/dump_run.h"

namespace {

struct s_test_entry {
  int table;
  int key;
  std::string data;
  int reserved = 0;
};

// The archive's bytes: a header announcing announced entries (all of them
// when -1), then the entries.
std::string archive_bytes(const std::vector<s_test_entry>& entries, long announced = -1) {
  std::string bytes(dba_header_size, '\0');
  const auto count = static_cast<std::uint32_t>(announced < 0 ? entries.size() : announced);
  encode_archive_header({count, 0, 0, 0}, reinterpret_cast<std::uint8_t*>(&bytes[0]));
  for (const s_test_entry& entry : entries) {
    std::uint8_t record[dba_entry_size];
    encode_archive_entry({static_cast<std::uint8_t>(entry.table), static_cast<std::uint8_t>(entry.reserved),
                          static_cast<std::uint16_t>(entry.key),
                          static_cast<std::uint16_t>(entry.data.size())},
                         record);
    bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    bytes += entry.data;
  }
  return bytes;
}

// The hex dump's lines of the entries the store keeps of bytes, in its order.
std::string store_hex_lines(const std::string& bytes) {
  const std::unique_ptr<Database> db = Database::create(256);
  db->load_dba_bytes(bytes.data(), bytes.size(), 1);
  std::string lines;
  std::vector<byte> data(largest_entry_length);
  for (dword i = 0; i < db->nb_entry(); ++i) {
    const DBTag tag = db->get_tag(i);
    const word length = db->entry_length(i);
    db->select(data.data(), i, length);
    lines += "Table " + std::to_string(tag.table()) + " source 1 key " + std::to_string(tag.key()) +
             " length " + std::to_string(length) + ":";
    for (word k = 0; k < length; ++k) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", data[k]);
      lines += hex;
    }
    lines += "\n";
  }
  return lines;
}

struct s_archive_case {
  const char* what;
  std::string bytes;
  bool damaged;
  bool as_written;  // laid out as the archiver writes it
};

std::vector<s_archive_case> archive_cases() {
  // Every length class: empty, shorter and longer than a word, the last
  // entry's bytes at the very end of the file.
  const std::vector<s_test_entry> sorted = {
      {0, 0, "A"},         {0, 1, ""},        {0, 7, "0123456789abcdef!"}, {3, 2, "xyz\n"},
      {3, 65535, "\xFF"},  {4, 0, "12345678"}, {254, 9, std::string("a\0b\0", 4)}};
  std::vector<s_test_entry> reversed(sorted.rbegin(), sorted.rend());
  std::vector<s_test_entry> equal = {{3, 2, "first"}, {0, 1, "x"}, {3, 2, "second"}, {3, 1, "y"},
                                     {3, 2, "third"}, {3, 3, "z"}};
  // Equal tags one after another, tags never descending.
  std::vector<s_test_entry> equal_in_a_row = {{0, 1, "x"}, {3, 2, "first"}, {3, 2, "second"},
                                              {3, 2, "third"}, {3, 3, "z"}};
  std::vector<s_test_entry> free_table = sorted;
  free_table.insert(free_table.begin() + 3, {255, 0, "free"});
  std::vector<s_test_entry> reserved = sorted;
  reserved[2].reserved = 1;
  std::string cut = archive_bytes(sorted);
  cut.resize(cut.size() - 2);
  return {
      {"ascending tags", archive_bytes(sorted), false, true},
      {"descending tags", archive_bytes(reversed), false, false},
      {"equal tags", archive_bytes(equal), false, false},
      {"equal tags in a row", archive_bytes(equal_in_a_row), false, true},
      {"a free table entry", archive_bytes(free_table), true, false},
      {"cut short", cut, true, false},
      {"bytes after the last entry", archive_bytes(sorted, sorted.size() - 1), false, false},
      {"a reserved byte set", archive_bytes(reserved), false, false},
      {"no entry", archive_bytes({}), false, true},
  };
}

TEST(TabdumpArchiveRead, EntriesAreTheStoresInItsOrder) {
  TempDir dir;
  for (const s_archive_case& archive : archive_cases()) {
    SCOPED_TRACE(archive.what);
    write_text(dir.path("a.dba"), archive.bytes);
    const s_dump hex = run_tabdump({"--format=hex", dir.path("a.dba")});
    EXPECT_EQ(hex.out, store_hex_lines(archive.bytes));
    EXPECT_EQ(hex.status, archive.damaged ? 1 : 0) << hex.console;
    // A text dump says when packing it back would not give these bytes.
    const s_dump text = run_tabdump({"--format=text", dir.path("a.dba")});
    EXPECT_EQ(text.out, hex.out);
    const bool layout_said = text.console.find("is not laid out") != std::string::npos;
    EXPECT_EQ(layout_said, !archive.damaged && !archive.as_written) << text.console;
  }
}

// A table file of records records of 4 bytes, reserved bytes as given.
std::string table_file_bytes(int records, int reserved = 0) {
  std::string bytes = {4, 0, 7, static_cast<char>(reserved), 0, 0, 0, 0};
  return bytes + std::string(4 * static_cast<std::size_t>(records), 'r');
}

TEST(TabdumpArchiveRead, OnlyFilesTheToolsWriteAreNeverReplaced) {
  std::vector<s_test_entry> entries = {{1, 0, "a"}, {1, 1, "bc"}};
  std::string header_reserved = archive_bytes(entries);
  header_reserved[8] = 1;
  std::vector<s_test_entry> entry_reserved = entries;
  entry_reserved[1].reserved = 1;
  const struct {
    const char* what;
    std::string bytes;
    bool replaced;
  } targets[] = {
      {"an archive", archive_bytes(entries), false},
      {"an archive with reserved header bytes", header_reserved, true},
      {"an archive with an entry's reserved byte", archive_bytes(entry_reserved), true},
      {"a table file", table_file_bytes(5), false},
      {"a table file with a reserved byte", table_file_bytes(5, 1), true},
      {"a text", "table,key,level\r\n4,0,28\r\n", true},
      // "  " reads as a record length of 8,224 bytes: one whole record.
      {"a text as long as whole records", "  " + std::string(8 + 8224 - 2, 'x'), true},
      {"an empty file", "", true},
  };
  TempDir dir;
  write_text(dir.path("a.dba"), archive_bytes(entries));
  const std::string dump = run_tabdump({"--format=hex", dir.path("a.dba")}).out;
  for (const auto& target : targets) {
    SCOPED_TRACE(target.what);
    write_text(dir.path("out"), target.bytes);
    const s_dump run = run_tabdump({"--format=hex", "--output=" + dir.path("out"), dir.path("a.dba")});
    EXPECT_EQ(run.status, target.replaced ? 0 : 1) << run.console;
    EXPECT_EQ(read_text(dir.path("out")), target.replaced ? dump : target.bytes);
  }
}

}  // namespace
