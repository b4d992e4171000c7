// Tests of the file classifier: what each reading finds, and the kind.
#include "common/file_classifier.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

// Builds table files and archives byte by byte and checks what the classifier, the block reader
// and the archive walk find in them. The helpers join little-endian fields into headers and
// entries, and classify runs the same bytes through the file path and the memory path, so each
// test that uses it also checks that the two agree. The later tests drive BlockReader and
// ArchiveWalk directly: a walk takes its entries from a reader, hands them to a sink and keeps its
// findings from one call to the next.
std::string u16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }

// Eight bytes: a two-byte record length, the table, a reserved byte and two zero fields of two
// bytes.
std::string table_header(unsigned length, unsigned table, unsigned reserved = 0) {
  return u16(length) + static_cast<char>(table) + static_cast<char>(reserved) + u16(0) + u16(0);
}

// The count is not tied to the entries that follow, so a test can promise more than the file
// holds.
std::string archive_header(std::uint32_t count, std::uint32_t reserved = 0) {
  return u32(count) + u32(reserved) + u32(0) + u32(0);
}

// The reserved byte is made a string first, because adding two chars would give an integer sum.
// The length field comes from data, so an entry agrees with its own bytes.
std::string entry(unsigned table, unsigned key, const std::string& data, unsigned reserved = 0) {
  return static_cast<char>(table) + std::string(1, static_cast<char>(reserved)) + u16(key) +
         u16(static_cast<unsigned>(data.size())) + data;
}

// Three entries, the second empty: 16 + 8 + 6 + 10 bytes.
const std::string three_entries =
    archive_header(3) + entry(1, 5, "ab") + entry(3, 0, "") + entry(2, 9, "wxyz");

void expect_same_findings(const s_file_findings& a, const s_file_findings& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.table.has_header, b.table.has_header);
  EXPECT_EQ(a.table.size_known, b.table.size_known);
  EXPECT_EQ(a.table.nb_record, b.table.nb_record);
  EXPECT_EQ(a.table.nb_trailing, b.table.nb_trailing);
  EXPECT_EQ(a.table.header.f_length, b.table.header.f_length);
  EXPECT_EQ(a.table.header.f_tableID, b.table.header.f_tableID);
  EXPECT_EQ(a.table.reserved_not_zero(), b.table.reserved_not_zero());
  EXPECT_EQ(a.archive.has_header, b.archive.has_header);
  EXPECT_EQ(a.archive.header.f_nb_entry, b.archive.header.f_nb_entry);
  EXPECT_EQ(a.archive.nb_whole, b.archive.nb_whole);
  EXPECT_EQ(a.archive.nb_free_table, b.archive.nb_free_table);
  EXPECT_EQ(a.archive.reserved_not_zero, b.archive.reserved_not_zero);
  EXPECT_EQ(a.archive.bytes_after, b.archive.bytes_after);
}

// The file's findings, which the bytes read in memory give as well.
s_file_findings classify(const std::string& bytes) {
  TempDir dir;
  write_text(dir.path("file"), bytes);
  const s_file_findings found = classify_file(dir.path("file").c_str());
  // Taken from the string, not read back from the file, so the two ways of reading share nothing
  // but the expected bytes.
  expect_same_findings(classify_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                       found);
  return found;
}

}  // namespace

TEST(FileClassifier, FindsWhatEachReadingSees) {
  // A file that is both: record length 1 makes any size whole records,
  // and its first four bytes count one entry.
  const std::string both = table_header(1, 0) + u32(0) + u32(0) + entry(2, 0, "z");
  struct s_case {
    const char* label;
    std::string bytes;
    e_file_content kind;
    std::uint64_t nb_record;
    std::uint64_t nb_trailing;
    bool table_reserved;
    std::uint32_t nb_whole;
    std::uint32_t nb_past_end;
    std::uint32_t nb_free_table;
    bool archive_reserved;
    bool bytes_after;
  };
  using k = e_file_content;
  // Both readings are checked for each file, whatever its kind. The archive of 40 bytes, read as a
  // table file, has record length 3 and 32 bytes after the header: 10 records and 2 trailing
  // bytes. Bytes after the last entry and reserved fields that are not zero leave an archive an
  // archive; a missing entry or one of table 255 does not. Table 255 also rules out a table file,
  // even with whole records.
  const s_case cases[] = {
      {"empty", "", k::empty, 0, 0, false, 0, 0, 0, false, false},
      {"a text table", "BYTE;\nTABLEID 1\n<ENDSTRING>\n", k::neither, 0, 20, true, 0, 0x45545942, 0,
       true, false},
      {"header alone", table_header(3, 5), k::table_file, 0, 0, false, 0, 0, 0, false, false},
      {"two records", table_header(3, 5) + "abcdef", k::table_file, 2, 0, false, 0, 0, 0, false, false},
      {"a cut record", table_header(3, 5) + "abcd", k::neither, 1, 1, false, 0, 0, 0, false, false},
      {"record length 0", table_header(0, 5) + "ab", k::neither, 0, 2, false, 0, 0, 0, false, false},
      {"table 255", table_header(2, 255) + "ab", k::neither, 1, 0, false, 0, 0, 0, false, false},
      {"table reserved", table_header(2, 7, 1) + "ab", k::table_file, 1, 0, true, 0, 0, 0, false, false},
      {"a cut header", table_header(3, 5).substr(0, 7), k::neither, 0, 0, false, 0, 0, 0, false, false},
      // Read as a table file, an archive's count is the record length.
      {"an archive", three_entries, k::archive, 10, 2, false, 3, 0, 0, false, false},
      {"no entry", archive_header(0), k::archive, 0, 8, false, 0, 0, 0, false, false},
      {"entries past the end", archive_header(5) + entry(1, 0, "ab"), k::neither, 3, 1, false, 1, 4, 0,
       false, false},
      {"an entry of table 255", archive_header(2) + entry(1, 0, "ab") + entry(255, 1, "b"), k::neither,
       11, 1, false, 2, 0, 1, false, false},
      {"bytes after", archive_header(2) + entry(1, 0, "a") + entry(1, 1, "b") + "x", k::archive, 11, 1,
       false, 2, 0, 0, false, true},
      {"header reserved", archive_header(2, 9) + entry(1, 0, "a") + entry(1, 1, "bc"), k::archive, 11,
       1, true, 2, 0, 0, true, false},
      {"entry reserved", archive_header(2) + entry(1, 0, "a", 4) + entry(1, 1, "bc"), k::archive, 11, 1,
       false, 2, 0, 0, true, false},
      {"both", both, k::table_file_and_archive, 15, 0, false, 1, 0, 0, false, false},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    const s_file_findings found = classify(c.bytes);
    EXPECT_EQ(found.kind, c.kind);
    // The header flags depend on size alone: "two records" has 14 bytes, enough for the table
    // header's 8 but not for the archive header's 16.
    EXPECT_EQ(found.table.has_header, c.bytes.size() >= dbt_header_size);
    EXPECT_EQ(found.table.size_known, c.bytes.size() >= dbt_header_size);
    EXPECT_EQ(found.table.nb_record, c.nb_record);
    EXPECT_EQ(found.table.nb_trailing, c.nb_trailing);
    EXPECT_EQ(found.table.reserved_not_zero(), c.table_reserved);
    EXPECT_EQ(found.archive.has_header, c.bytes.size() >= dba_header_size);
    EXPECT_EQ(found.archive.nb_whole, c.nb_whole);
    EXPECT_EQ(found.archive.nb_past_end(), c.nb_past_end);
    EXPECT_EQ(found.archive.nb_free_table, c.nb_free_table);
    EXPECT_EQ(found.archive.reserved_not_zero, c.archive_reserved);
    EXPECT_EQ(found.archive.bytes_after, c.bytes_after);
  }
}

TEST(FileClassifier, TableFileIsNotCappedAtTheKeysOfATable) {
  // With record length 1 each data byte is a record, so this file holds one record more than a
  // table has keys. The classifier must count them all and still call it a table file.
  const std::uint64_t records = nb_keys_per_table + 1;
  const s_file_findings found = classify(table_header(1, 3) + std::string(records, '\x07'));
  EXPECT_TRUE(found.table.whole_records());
  EXPECT_EQ(found.table.nb_record, records);
  // The first four bytes count 0x00030001 entries, more than the file holds.
  EXPECT_EQ(found.kind, e_file_content::table_file);
}

TEST(FileClassifier, ArchiveCutAtEveryLengthKeepsOnlyWholeEntries) {
  // The offsets where each entry of three_entries ends.
  const std::size_t ends[] = {24, 30, 40};
  for (std::size_t cut = 0; cut <= three_entries.size(); ++cut) {
    SCOPED_TRACE(cut);
    const s_file_findings found = classify(three_entries.substr(0, cut));
    std::uint32_t whole = 0;
    // An entry counts once the cut reaches its end: cut 29 gives one whole entry, cut 30 gives
    // two.
    for (const std::size_t end : ends) whole += cut >= end ? 1 : 0;
    EXPECT_EQ(found.archive.has_header, cut >= dba_header_size);
    EXPECT_EQ(found.archive.nb_whole, whole);
    // The header promises three entries, so a cut at 24 or 30 is not whole although it falls
    // exactly between two entries.
    EXPECT_EQ(found.archive.whole_entries(), cut == three_entries.size());
    const bool archive = cut == three_entries.size();
    // A shorter cut may still be a table file: at 17 bytes, 9 follow the table header, which are
    // three whole records of length 3. So only the archive and empty kinds are tied to the cut
    // here.
    EXPECT_EQ(found.kind == e_file_content::archive, archive);
    EXPECT_EQ(found.kind == e_file_content::empty, cut == 0);
  }
}

TEST(FileClassifier, TableFileCutAtEveryLengthCountsWholeRecords) {
  const std::string file = table_header(3, 8) + "abcdefghi";
  for (std::size_t cut = 0; cut <= file.size(); ++cut) {
    SCOPED_TRACE(cut);
    const s_file_findings found = classify(file.substr(0, cut));
    const bool header = cut >= dbt_header_size;
    EXPECT_EQ(found.table.has_header, header);
    // The header is tested first because cut is unsigned, and subtracting 8 from a smaller cut
    // would wrap around. At cut 12, four bytes follow the header: one record and one trailing
    // byte.
    EXPECT_EQ(found.table.nb_record, header ? (cut - dbt_header_size) / 3 : 0);
    EXPECT_EQ(found.table.nb_trailing, header ? (cut - dbt_header_size) % 3 : 0);
    EXPECT_EQ(found.table.whole_records(), header && (cut - dbt_header_size) % 3 == 0);
    // At 16 and 17 bytes the file is also long enough for an archive header, but its first four
    // bytes then count 0x00080003 entries, so it never passes for an archive.
    EXPECT_EQ(found.kind == e_file_content::table_file, found.table.whole_records());
    // The table reading alone finds the same.
    TempDir dir;
    write_text(dir.path("cut"), file.substr(0, cut));
    const s_table_findings alone = classify_table_file(dir.path("cut").c_str());
    EXPECT_EQ(alone.has_header, found.table.has_header);
    EXPECT_EQ(alone.nb_record, found.table.nb_record);
    EXPECT_EQ(alone.nb_trailing, found.table.nb_trailing);
  }
}

TEST(FileClassifier, WalkGivesEachWholeEntryInFileOrder) {
  TempDir dir;
  write_text(dir.path("a.dba"), three_entries + "x");
  BlockReader file(dir.path("a.dba").c_str());
  ASSERT_TRUE(file.is_ready());
  ArchiveWalk walk(&file);
  struct s_seen {
    unsigned table;
    unsigned key;
    std::string data;
  };
  std::vector<s_seen> seen;
  // The sink copies the bytes into a string, so the checks after the walk do not rest on the
  // pointer it was given. Returning true asks for the next entry.
  walk.walk([&seen](const fs_dbarchive_entry& record, const std::uint8_t* data) {
    seen.push_back({record.f_table, record.f_key, std::string(data, data + record.f_length)});
    return true;
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].table, 1u);
  EXPECT_EQ(seen[0].key, 5u);
  EXPECT_EQ(seen[0].data, "ab");
  EXPECT_EQ(seen[1].data, "");
  EXPECT_EQ(seen[2].table, 2u);
  EXPECT_EQ(seen[2].key, 9u);
  EXPECT_EQ(seen[2].data, "wxyz");
  // The walk stops at the count; the byte after it is left unread.
  EXPECT_FALSE(walk.findings().bytes_after);
  EXPECT_TRUE(walk.walk_to_end().bytes_after);
}

// The reader's block fits a small file, yet a file that grew after it was
// opened is read on, past its first size, and cut pieces still end it.
TEST(FileClassifier, BlockReaderReadsOnAFileThatGrew) {
  // An empty file, a tiny one and one of 4096 bytes. For size 0 the first take asks for no bytes
  // and must still give a pointer, since a null one means failure.
  for (const std::size_t first : {std::size_t{0}, std::size_t{3}, std::size_t{4096}}) {
    SCOPED_TRACE(first);
    TempDir dir;
    const std::string path = dir.path("grows");
    const std::string before(first, 'a');
    // One byte less than a block. After a first part of 3 bytes the grown file has block_size + 2
    // bytes, more than one block can hold.
    const std::string after(BlockReader::block_size - 1, 'b');
    write_text(path, before);
    BlockReader file(path.c_str());
    ASSERT_TRUE(file.is_ready());
    // The file is written again with the same beginning, so the first piece is right whether the
    // reader fetched it before or after the growth.
    write_text(path, before + after);
    const std::uint8_t* piece = file.take(first);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(std::string(piece, piece + first), before);
    piece = file.take(after.size());
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(std::string(piece, piece + after.size()), after);
    // A null piece has several causes; at_end and out_of_memory tell them apart, and here it must
    // be the end.
    EXPECT_EQ(file.take(1), nullptr);
    EXPECT_TRUE(file.at_end());
    EXPECT_FALSE(file.out_of_memory());
  }
}

// A piece longer than a small file's rest finds the file cut short.
TEST(FileClassifier, BlockReaderFindsASmallFileCutShort) {
  TempDir dir;
  write_text(dir.path("short"), "abcde");
  BlockReader file(dir.path("short").c_str());
  const std::uint8_t* piece = file.take(2);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(std::string(piece, piece + 2), "ab");
  // A take that cannot be met uses nothing up. Three bytes are left and four are asked for, so it
  // fails short of the end, and the next take of three still gets "cde".
  EXPECT_EQ(file.take(4), nullptr);
  EXPECT_FALSE(file.at_end());
  piece = file.take(3);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(std::string(piece, piece + 3), "cde");
  EXPECT_EQ(file.take(1), nullptr);
  EXPECT_TRUE(file.at_end());
}

TEST(FileClassifier, WalkStopsWhereTheSinkSaysAndGoesOnFromThere) {
  TempDir dir;
  write_text(dir.path("a.dba"), three_entries);
  BlockReader file(dir.path("a.dba").c_str());
  ASSERT_TRUE(file.is_ready());
  ArchiveWalk walk(&file);
  std::vector<unsigned> keys;
  // Returning false stops the walk after the entry just given, which still counts: nb_whole is 1,
  // then 2, since the findings add up over the calls. The next call starts at the following entry,
  // so the keys are 5 and 0 with none repeated.
  const auto first_only = [&keys](const fs_dbarchive_entry& record, const std::uint8_t*) {
    keys.push_back(record.f_key);
    return false;
  };
  EXPECT_EQ(walk.walk(first_only).nb_whole, 1u);
  EXPECT_EQ(walk.walk(first_only).nb_whole, 2u);
  EXPECT_EQ(keys, (std::vector<unsigned>{5, 0}));
  // The third entry has not been given to a sink; walk_to_end reads it and completes the count of
  // three.
  EXPECT_TRUE(walk.walk_to_end().whole_entries());
}

TEST(FileClassifier, UnknownSizeAndUnreadableFiles) {
  const std::string header = table_header(3, 5);
  // The last two arguments say that the size is unknown. The header fields can still be read, but
  // no count of records can be vouched for.
  const s_table_findings unsized =
      find_table_file(reinterpret_cast<const std::uint8_t*>(header.data()), header.size(), false, 0);
  EXPECT_TRUE(unsized.has_header);
  EXPECT_EQ(unsized.header.f_length, 3u);
  EXPECT_FALSE(unsized.size_known);
  EXPECT_FALSE(unsized.whole_records());  // a pipe's records cannot be told before reading

  TempDir dir;
  const s_file_findings absent = classify_file(dir.path("absent").c_str());
  EXPECT_EQ(absent.kind, e_file_content::unreadable);
  EXPECT_FALSE(absent.table.has_header);
  EXPECT_FALSE(absent.archive.has_header);
  EXPECT_FALSE(classify_table_file(dir.path("absent").c_str()).has_header);
  // A device that opens and yields no bytes is empty, which differs from a file that cannot be
  // opened.
  EXPECT_EQ(classify_file("/dev/null").kind, e_file_content::empty);
}

// Entries on both sides of the reader's block ends, each length from 0 to
// 6 setting another offset for the first end, come whole and in order.
TEST(FileClassifier, WalkCrossesTheReadersBlocks) {
  // The keys run to 49999 and so fit their two bytes. Entries of 6 to 12 bytes make files of
  // 300016 to 600016 bytes.
  constexpr unsigned count = 50000;
  for (unsigned length = 0; length <= 6; ++length) {
    SCOPED_TRACE(length);
    std::string bytes = archive_header(count);
    for (unsigned key = 0; key < count; ++key) bytes += entry(1, key, std::string(length, 'a'));
    // Guards the test's purpose: if blocks grew beyond the file, no entry would cross a block end
    // and the checks below would prove little.
    ASSERT_GT(bytes.size(), BlockReader::block_size);
    TempDir dir;
    write_text(dir.path("a.dba"), bytes);
    BlockReader file(dir.path("a.dba").c_str());
    ArchiveWalk walk(&file);
    unsigned next_key = 0;
    bool in_order = true;
    walk.walk([&](const fs_dbarchive_entry& record, const std::uint8_t* data) {
      // One flag gathers the result in place of a check per entry. After the first mismatch the &&
      // chain stops early, so next_key is no longer advanced.
      in_order = in_order && record.f_key == next_key++ && record.f_length == length &&
                 std::string(data, data + length) == std::string(length, 'a');
      return true;
    });
    EXPECT_TRUE(in_order);
    EXPECT_EQ(next_key, count);
    EXPECT_TRUE(walk.walk_to_end().whole_entries());
    EXPECT_FALSE(walk.findings().bytes_after);
    // The same bytes in memory must give the same count, with no block ends to cross.
    const s_file_findings in_memory =
        classify_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(in_memory.archive.nb_whole, count);
    EXPECT_EQ(in_memory.kind, e_file_content::archive);
  }
}
