// Tests of the table file and archive operations of Database.
#include "store/database.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/store_checks.h"

namespace {

std::vector<byte> table_image(word length, byte table, const std::vector<byte>& records) {
  std::vector<byte> out = {static_cast<byte>(length), static_cast<byte>(length >> 8), table, 0, 0, 0, 0, 0};
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

// Saves db's source 0 in a child process whose files may grow to limit
// bytes at most; returns the save's result.
e_file_result save_limited(const Database& db, const std::string& path, rlim_t limit) {
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &cap);
    _exit(static_cast<int>(db.save_dba_file(path.c_str(), 0)));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? static_cast<e_file_result>(WEXITSTATUS(status)) : e_file_result::ok;
}

// The table loader keeps records as copies or where they lie in the file:
// both load alike.
constexpr Database::e_bytes_kept both_kinds[] = {Database::e_bytes_kept::copied, Database::e_bytes_kept::in_file};

bool has_temp_file(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    if (item.path().string().find(".tmp") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(DatabaseFile, ArchiveRoundTripChangesOnlyTheSource) {
  Database db(16);
  db.default_source(0);
  const byte a[3] = {1, 2, 3};
  db.insert(9, a, 3);
  db.insert(2, a, 1);
  db.default_source(3);
  db.insert(2, a, 2);  // another source: neither counted nor written
  const std::string path = scratch_path("round.dba");
  ASSERT_EQ(db.save_dba_file(path.c_str(), 0), e_file_result::ok);
  EXPECT_EQ(read_bytes(path), archive_image({{2, 0, {1}}, {9, 0, {1, 2, 3}}}));

  Database loaded(16);
  ASSERT_EQ(loaded.load_dba_file(path.c_str(), 1), e_file_result::ok);
  ASSERT_EQ(loaded.nb_entry(), 2u);
  EXPECT_EQ(loaded.get_tag(0), DBTag(2, 1, 0));
  EXPECT_EQ(loaded.get_tag(1), DBTag(9, 1, 0));
  EXPECT_EQ(entry_bytes(loaded, 1), (std::vector<byte>{1, 2, 3}));

  ASSERT_EQ(db.save_dba_file(path.c_str(), 7), e_file_result::ok);
  EXPECT_EQ(read_bytes(path), std::vector<byte>(16, 0));
}

TEST(DatabaseFile, ArchiveLoadGrowsOnceAndKeepsEqualTags) {
  // 15 entries fill the 16 slots but one; the list must double to keep one free.
  std::vector<s_test_entry> entries;
  for (word k = 0; k < 15; ++k) entries.push_back({6, static_cast<word>(14 - k), {static_cast<byte>(k)}});
  entries.push_back({6, 3, {}});
  const std::string path = scratch_path("grow.dba");
  write_bytes(path, archive_image(entries));
  Database db(16);
  ASSERT_EQ(db.load_dba_file(path.c_str(), 2), e_file_result::ok);
  EXPECT_EQ(db.nb_entry(), 16u);
  EXPECT_EQ(db.list_size(), 32u);
  EXPECT_EQ(db.get_tag(3), DBTag(6, 2, 3));
  EXPECT_EQ(db.get_tag(4), DBTag(6, 2, 3));
  EXPECT_EQ(db.entry_length(4) + db.entry_length(3), 1);
  EXPECT_EQ(check_invariants(db), "");
  ASSERT_EQ(db.load_dba_file(path.c_str(), 2), e_file_result::ok);
  EXPECT_EQ(db.nb_entry(), 32u);
  EXPECT_EQ(check_invariants(db), "");
}

TEST(DatabaseFile, ArchiveCutAtEveryOffsetKeepsWholeEntries) {
  const std::vector<byte> image = archive_image({{1, 5, {7, 7}}, {3, 0, {}}, {2, 9, {1, 2, 3, 4}}});
  const std::string path = scratch_path("cut.dba");
  for (std::size_t cut = 0; cut < image.size(); ++cut) {
    SCOPED_TRACE(cut);
    write_bytes(path, std::vector<byte>(image.begin(), image.begin() + cut));
    Database db(16);
    EXPECT_EQ(db.load_dba_file(path.c_str(), 1), e_file_result::damaged);
    const dword whole = cut >= 16 + 8 + 6 ? 2 : cut >= 16 + 8 ? 1 : 0;
    EXPECT_EQ(db.nb_entry(), whole);
    EXPECT_EQ(check_invariants(db), "");
  }
}

TEST(DatabaseFile, ArchiveCountIsNotTrusted) {
  const std::string path = scratch_path("count.dba");
  for (const dword count : {dword{2}, dword{1000}, dword{0x7FFFFFFF}, dword{0xFFFFFFFF}}) {
    SCOPED_TRACE(count);
    std::vector<byte> image = archive_image({{1, 5, {7}}, {255, 2, {1}}});
    for (int i = 0; i < 4; ++i) image[i] = static_cast<byte>(count >> (8 * i));
    write_bytes(path, image);
    Database db(16);
    EXPECT_EQ(db.load_dba_file(path.c_str(), 1), e_file_result::damaged);
    EXPECT_EQ(db.nb_entry(), 1u);  // table 255 is skipped
    EXPECT_EQ(db.list_size(), 16u);
    EXPECT_EQ(check_invariants(db), "");
  }
}

// is_dba_file agrees with load_dba_file's ok at every cut, for a table
// file, an entry of table 255 and a count beyond the file; it keeps nothing.
TEST(DatabaseFile, TellsWhetherAFileReadsWholeAsAnArchive) {
  const std::vector<byte> image = archive_image({{1, 5, {7, 7}}, {3, 0, {}}, {2, 9, {1, 2, 3, 4}}});
  const std::string path = scratch_path("kind.dba");
  std::vector<std::vector<byte>> images;
  for (std::size_t cut = 0; cut <= image.size(); ++cut) {
    images.emplace_back(image.begin(), image.begin() + cut);
  }
  std::vector<byte> trailing = image;
  trailing.push_back(0);
  images.push_back(trailing);
  images.push_back(archive_image({{255, 1, {1}}}));
  images.push_back(table_image(2, 5, {1, 1, 2, 2}));
  std::vector<byte> counted = archive_image({{1, 5, {7}}});
  counted[0] = 2;
  images.push_back(counted);
  // Past the reader's 256 KiB blocks: with every data length from 0 to 6
  // the first block ends at another offset of an entry record or its data.
  for (std::size_t length = 0; length <= 6; ++length) {
    std::vector<s_test_entry> many;
    for (word key = 0; key < 50000; ++key) many.push_back({4, key, std::vector<byte>(length, 1)});
    const std::vector<byte> large = archive_image(many);
    images.push_back(large);
    images.emplace_back(large.begin(), large.end() - 1);
    many.back().table = 255;
    images.push_back(archive_image(many));
  }
  const std::vector<byte> large = images[images.size() - 3];
  for (std::size_t cut = 262130; cut < 262150; ++cut) {
    images.emplace_back(large.begin(), large.begin() + cut);
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    write_bytes(path, images[i]);
    Database db(16);
    const bool loads_whole = db.load_dba_file(path.c_str(), 1) == e_file_result::ok;
    EXPECT_EQ(Database::is_dba_file(path.c_str()), loads_whole);
  }
  EXPECT_FALSE(Database::is_dba_file(scratch_path("absent.dba").c_str()));
}

// More records than a table keys is told apart from damage; the count
// names the whole records of the file.
TEST(DatabaseFile, TableFileOfMoreRecordsThanKeys) {
  const std::string path = scratch_path("many.dbt");
  for (const dword records : {dword{65536}, dword{65537}, dword{1000000}}) {
    for (const Database::e_bytes_kept kept : both_kinds) {
      SCOPED_TRACE(records);
      SCOPED_TRACE(static_cast<int>(kept));
      write_bytes(path, table_image(1, 6, std::vector<byte>(records, 9)));
      Database db(16);
      EXPECT_EQ(db.load_dbt_file(path.c_str(), kept),
                records > 65536 ? e_file_result::too_many_records : e_file_result::ok);
      EXPECT_EQ(db.nb_entry(), 65536u);
      EXPECT_EQ(Database::dbt_record_count(path.c_str()), records);
      EXPECT_EQ(check_invariants(db), "");
    }
  }
  write_bytes(path, table_image(3, 6, std::vector<byte>(10, 9)));
  EXPECT_EQ(Database::dbt_record_count(path.c_str()), 3u);
  write_bytes(path, table_image(0, 6, {}));
  EXPECT_EQ(Database::dbt_record_count(path.c_str()), 0u);
  EXPECT_EQ(Database::dbt_record_count(scratch_path("absent.dbt").c_str()), 0u);
}

TEST(DatabaseFile, TableLoadNumbersRecordsAfterTheLastKey) {
  const std::string first = scratch_path("first.dbt");
  write_bytes(first, table_image(2, 5, {1, 1, 2, 2, 3, 3}));
  for (const Database::e_bytes_kept kept : both_kinds) {
    SCOPED_TRACE(static_cast<int>(kept));
    Database db(16);
    load_tags(&db, {DBTag(5, 1, 40)});  // another source: does not count
    ASSERT_EQ(db.load_dbt_file(first.c_str(), kept), e_file_result::ok);
    ASSERT_EQ(db.load_dbt_file(first.c_str(), kept), e_file_result::ok);
    ASSERT_EQ(db.nb_entry(), 7u);
    for (word k = 0; k < 6; ++k) EXPECT_EQ(db.get_tag(k), DBTag(5, 0, k));
    EXPECT_EQ(entry_bytes(db, 4), (std::vector<byte>{2, 2}));
    EXPECT_EQ(db.get_tag(6), DBTag(5, 1, 40));
    EXPECT_EQ(check_invariants(db), "");
  }
}

TEST(DatabaseFile, DamagedTableFiles) {
  const struct {
    const char* name;
    std::vector<byte> image;
    dword entries;
  } cases[] = {
      {"header only", table_image(4, 1, {}), 0},
      {"cut header", {4, 0, 1, 0, 0}, 0},
      {"length 0", table_image(0, 1, {1, 2, 3}), 0},
      {"trailing piece", table_image(2, 1, {1, 2, 3}), 1},
      {"table 255", table_image(1, 255, {1, 2}), 0},
  };
  const std::string path = scratch_path("case.dbt");
  for (const auto& c : cases) {
    for (const Database::e_bytes_kept kept : both_kinds) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(static_cast<int>(kept));
      write_bytes(path, c.image);
      Database db(16);
      const e_file_result expected = c.image.size() == 8 ? e_file_result::ok : e_file_result::damaged;
      EXPECT_EQ(db.load_dbt_file(path.c_str(), kept), expected);
      EXPECT_EQ(db.nb_entry(), c.entries);
      EXPECT_EQ(check_invariants(db), "");
    }
  }
  Database db(16);
  EXPECT_EQ(db.load_dbt_file(scratch_path("absent.dbt").c_str()), e_file_result::cannot_open);
  EXPECT_EQ(db.load_dba_file(scratch_path("absent.dba").c_str(), 1), e_file_result::cannot_open);
  EXPECT_EQ(db.save_dba_file(scratch_path("no/such/folder.dba").c_str(), 0), e_file_result::cannot_open);
}

TEST(DatabaseFile, TableLoadStopsBeforeKeysWrap) {
  const std::string path = scratch_path("keys.dbt");
  write_bytes(path, table_image(1, 3, {10, 11, 12, 13}));
  for (const Database::e_bytes_kept kept : both_kinds) {
    SCOPED_TRACE(static_cast<int>(kept));
    Database db(16);
    load_tags(&db, {DBTag(3, 0, 65533)});
    EXPECT_EQ(db.load_dbt_file(path.c_str(), kept), e_file_result::too_many_records);
    ASSERT_EQ(db.nb_entry(), 3u);
    EXPECT_EQ(db.get_tag(2), DBTag(3, 0, 65535));
    EXPECT_EQ(entry_bytes(db, 2), (std::vector<byte>{11}));
    EXPECT_EQ(db.load_dbt_file(path.c_str(), kept), e_file_result::too_many_records);
    EXPECT_EQ(db.nb_entry(), 3u);
    EXPECT_EQ(check_invariants(db), "");
  }
}

TEST(DatabaseFile, FailedSaveKeepsThePreviousArchive) {
  Database db(16);
  db.default_source(0);
  std::vector<byte> data(3000, 0x5A);
  for (int i = 0; i < 4; ++i) db.insert(1, data.data(), 3000);
  const std::string path = scratch_path("keep.dba");
  const std::vector<byte> previous = archive_image({{8, 8, {8}}});
  for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{16}, rlim_t{5000}, rlim_t{12039}}) {
    SCOPED_TRACE(limit);
    write_bytes(path, previous);
    EXPECT_EQ(save_limited(db, path, limit), e_file_result::write_failed);
    EXPECT_EQ(read_bytes(path), previous);
    EXPECT_FALSE(has_temp_file(path));
  }
  EXPECT_EQ(save_limited(db, path, 12040), e_file_result::ok);
  EXPECT_EQ(read_bytes(path).size(), 12040u);
  EXPECT_EQ(db.save_dba_file("/dev/full", 0), e_file_result::write_failed);
  // A link keeps pointing at the archive it names, now rewritten.
  const std::string link = scratch_path("link.dba");
  std::filesystem::remove(link);
  std::filesystem::create_symlink(path, link);
  ASSERT_EQ(db.save_dba_file(link.c_str(), 7), e_file_result::ok);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_bytes(path), std::vector<byte>(16, 0));
  EXPECT_EQ(db.save_dba_file("/dev/null", 0), e_file_result::ok);
}

namespace {

// What a load left: its result, then each entry's tag and bytes.
std::string load_outcome(e_file_result result, const Database& db) {
  std::string text = std::to_string(static_cast<int>(result));
  for (dword i = 0; i < db.nb_entry(); ++i) {
    text += " " + std::to_string(db.get_tag(i).number()) + ":";
    for (const byte b : entry_bytes(db, i)) text += std::to_string(b) + ",";
  }
  return text;
}

// The archive at path loaded through a pipe, which has no size to tell:
// entry by entry, copied.
e_file_result load_through_pipe(const std::vector<byte>& image, Database* db) {
  int ends[2];
  if (::pipe(ends) != 0) return e_file_result::cannot_open;
  const pid_t child = fork();
  if (child == 0) {
    ::close(ends[0]);
    for (std::size_t at = 0; at < image.size();) {
      const ssize_t put = ::write(ends[1], image.data() + at, image.size() - at);
      if (put <= 0) _exit(1);
      at += static_cast<std::size_t>(put);
    }
    _exit(0);
  }
  ::close(ends[1]);
  const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
  const e_file_result result = db->load_dba_file(path.c_str(), 1);
  ::close(ends[0]);
  waitpid(child, nullptr, 0);
  return result;
}

}  // namespace

// A file is read whole and its entries kept where they lie, but for those
// too short to hold an entry's object; bytes in memory and a pipe are
// copied entry by entry. At every cut the three agree, and the entries
// kept in place take updates and removals as any other.
TEST(DatabaseFile, ArchiveInPlaceFromBytesAndFromAPipeAgree) {
  std::vector<s_test_entry> entries;
  for (const word length : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 31, 33, 64, 65}) {
    std::vector<byte> data(length);
    for (word i = 0; i < length; ++i) data[i] = static_cast<byte>(length * 16 + i);
    entries.push_back({static_cast<byte>(length % 3), static_cast<word>(100 - length), data});
  }
  entries.push_back({255, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
  entries.push_back({4, 7, std::vector<byte>(300, 0xAB)});
  const std::vector<byte> image = archive_image(entries);
  const std::string path = scratch_path("inplace.dba");
  for (std::size_t cut = 0; cut <= image.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::vector<byte> piece(image.begin(), image.begin() + cut);
    write_bytes(path, piece);
    Database from_file(16);
    const std::string read = load_outcome(from_file.load_dba_file(path.c_str(), 1), from_file);
    Database from_bytes(16);
    EXPECT_EQ(load_outcome(from_bytes.load_dba_bytes(piece.data(), piece.size(), 1), from_bytes), read);
    Database from_pipe(16);
    EXPECT_EQ(load_outcome(load_through_pipe(piece, &from_pipe), from_pipe), read);
    Database mapped(16);
    EXPECT_EQ(load_outcome(mapped.load_dba_file(path.c_str(), 1, Database::e_bytes_kept::in_file), mapped), read);
    EXPECT_EQ(check_invariants(from_file), "");
    EXPECT_EQ(check_invariants(mapped), "");
  }
  Database db(16);
  ASSERT_EQ(db.load_dba_file(path.c_str(), 1), e_file_result::damaged);  // table 255
  ASSERT_EQ(db.nb_entry(), 20u);
  const byte longer[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const DBTag twelve(0, 1, 88);
  ASSERT_EQ(db.entry_length(twelve), 12);
  ASSERT_TRUE(db.update(twelve, longer, 20));
  EXPECT_EQ(entry_bytes(db, db.search_entry(twelve)), std::vector<byte>(longer, longer + 20));
  const DBTag nine(0, 1, 91);
  ASSERT_TRUE(db.update(nine, longer, 3));
  EXPECT_EQ(entry_bytes(db, db.search_entry(nine)), std::vector<byte>(longer, longer + 3));
  const DBTag eleven(2, 1, 89);
  EXPECT_EQ(entry_bytes(db, db.search_entry(eleven)), entries[11].data);
  ASSERT_TRUE(db.remove(eleven));
  EXPECT_EQ(db.nb_entry(), 19u);
  EXPECT_EQ(entry_bytes(db, db.search_entry(DBTag(4, 1, 7))), std::vector<byte>(300, 0xAB));
  EXPECT_EQ(check_invariants(db), "");
}

// Entries whose bytes stay in the mapped file read, save, copy, update and
// go as copied ones do; one rewritten takes bytes of its own, which a
// rewrite of the file leaves alone, while the others show the file.
TEST(DatabaseFile, EntriesKeptInTheFileActAsCopiedOnes) {
  std::vector<s_test_entry> entries;
  for (word key = 0; key < 40; ++key) {
    entries.push_back({static_cast<byte>(key % 4), key, std::vector<byte>(key % 11, static_cast<byte>(key + 1))});
  }
  const std::vector<byte> image = archive_image(entries);
  const std::string path = scratch_path("kept.dba");
  write_bytes(path, image);
  Database copied(16);
  Database mapped(16);
  ASSERT_EQ(copied.load_dba_file(path.c_str(), 0), e_file_result::ok);
  ASSERT_EQ(mapped.load_dba_file(path.c_str(), 0, Database::e_bytes_kept::in_file), e_file_result::ok);
  ASSERT_EQ(mapped.nb_entry(), copied.nb_entry());
  for (dword i = 0; i < copied.nb_entry(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mapped.get_tag(i), copied.get_tag(i));
    EXPECT_EQ(entry_bytes(mapped, i), entry_bytes(copied, i));
  }
  const std::string saved = scratch_path("kept_saved.dba");
  const std::string saved_copy = scratch_path("kept_saved_copy.dba");
  ASSERT_EQ(mapped.save_dba_file(saved.c_str(), 0), e_file_result::ok);
  ASSERT_EQ(copied.save_dba_file(saved_copy.c_str(), 0), e_file_result::ok);
  EXPECT_EQ(read_bytes(saved), read_bytes(saved_copy));

  const DBTag short_one(1, 0, 1);
  const DBTag long_one(2, 0, 10);
  const byte bytes[12] = {5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(mapped.update(long_one, bytes, 12));
  ASSERT_TRUE(mapped.update(short_one, bytes, 2));
  const DBTag duplicate = mapped.copy(DBTag(3, 0, 7), 5);
  ASSERT_EQ(duplicate, DBTag(3, 5, 0));
  ASSERT_TRUE(mapped.remove(DBTag(0, 0, 8)));
  EXPECT_EQ(check_invariants(mapped), "");

  // The file rewritten in place: same entries, other bytes.
  for (s_test_entry& entry : entries) std::fill(entry.data.begin(), entry.data.end(), byte{0xEE});
  write_bytes(path, archive_image(entries));
  EXPECT_EQ(entry_bytes(mapped, mapped.search_entry(long_one)), std::vector<byte>(bytes, bytes + 12));
  EXPECT_EQ(entry_bytes(mapped, mapped.search_entry(short_one)), std::vector<byte>(bytes, bytes + 2));
  EXPECT_EQ(entry_bytes(mapped, mapped.search_entry(duplicate)), std::vector<byte>(7, 8));
  EXPECT_EQ(entry_bytes(mapped, mapped.search_entry(DBTag(3, 0, 3))), std::vector<byte>(3, 0xEE));
  EXPECT_EQ(entry_bytes(copied, copied.search_entry(DBTag(3, 0, 3))), std::vector<byte>(3, 4));
}

// Records kept in their table file are read when the archive is written:
// a file cut short by then reads as zeros past its new end, and the save
// refuses to write, leaving the previous archive as it was.
TEST(DatabaseFile, SaveRefusesRecordsOfAFileCutShortSinceItsLoad) {
  const std::string table = scratch_path("cut_later.dbt");
  const std::string archive = scratch_path("cut_later.dba");
  std::vector<byte> records(3 * 10000);
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = static_cast<byte>(i % 251 + 1);
  write_bytes(table, table_image(3, 4, records));
  write_bytes(archive, archive_image({{1, 1, {1}}}));
  const std::vector<byte> previous = read_bytes(archive);
  Database db(16);
  ASSERT_EQ(db.load_dbt_file(table.c_str(), Database::e_bytes_kept::in_file), e_file_result::ok);
  ASSERT_EQ(db.nb_entry(), 10000u);
  ASSERT_EQ(::truncate(table.c_str(), 8), 0);
  EXPECT_EQ(db.save_dba_file(archive.c_str(), 0), e_file_result::damaged);
  EXPECT_EQ(read_bytes(archive), previous);
  EXPECT_FALSE(has_temp_file(archive));
}

namespace {

// What the viewer's first path prints for the archive at path: the
// listing of a store that loaded it (and whether that was ok), so that a
// listing straight from the file can be held against it.
struct s_listed {
  bool listed = false;
  e_file_result result = e_file_result::ok;
  std::string text;
};

// The listing's lines by printf from the store's tags and lengths, apart
// from the store's own formatting.
s_listed listing_of_load(const std::string& path, byte sourceID) {
  Database db(256);
  s_listed out;
  out.result = db.load_dba_file(path.c_str(), sourceID, Database::e_bytes_kept::in_file);
  out.text = "Entry | Table | Source | Key   | Data Length\n";
  for (dword i = 0; i < db.nb_entry(); ++i) {
    char line[80];
    const DBTag tag = db.get_tag(i);
    std::snprintf(line, sizeof line, " %4u |   %3u |    %3u | %5u | %4u\n", i, unsigned{tag.table()},
                  unsigned{tag.source()}, unsigned{tag.key()}, unsigned{db.entry_length(i)});
    out.text += line;
  }
  out.listed = true;
  return out;
}

s_listed listing_of_file(const std::string& path, byte sourceID) {
  s_listed out;
  testing::internal::CaptureStdout();
  bool cut_short = true;
  out.listed = Database::list_dba_file(path.c_str(), sourceID, &out.result, &cut_short);
  // Nothing cuts these files while they are read.
  EXPECT_TRUE(!out.listed || !cut_short);
  out.text = testing::internal::GetCapturedStdout();
  return out;
}

std::vector<s_test_entry> counting_entries(byte table, word first, word step, dword count, std::size_t length) {
  std::vector<s_test_entry> out;
  for (dword i = 0; i < count; ++i) {
    out.push_back({table, static_cast<word>(first + i * step), std::vector<byte>(length + i % 2 * (step > 1), 7)});
  }
  return out;
}

// count entries of length bytes from key first on, the keys apart by the
// gaps given in turn (a gap of 1 makes a run).
std::vector<s_test_entry> spaced_entries(byte table, word first, const std::vector<word>& gaps, dword count,
                                         std::size_t length) {
  std::vector<s_test_entry> out;
  dword key = first;
  for (dword i = 0; i < count && key <= 0xFFFFu; key += gaps[i++ % gaps.size()]) {
    out.push_back({table, static_cast<word>(key), std::vector<byte>(length, 7)});
  }
  return out;
}

std::vector<s_test_entry> joined(std::vector<s_test_entry> a, const std::vector<s_test_entry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// An archive whose entries ascend is listed straight from the file, as a
// store that loaded it would list it, byte for byte, whether its entries
// come in few runs (listed from them) or in many (the file walked again);
// any other is left to the load and nothing is printed.
TEST(DatabaseFile, ListingStraightFromTheFileIsTheLoadedStoresListing) {
  const struct {
    const char* name;
    std::vector<s_test_entry> entries;
    bool listed;
  } cases[] = {
      {"no entries", {}, true},
      {"ascending", {{1, 5, {7, 7}}, {1, 6, {}}, {2, 0, {1, 2, 3}}, {2, 3, {1}}, {2, 4, {1}}}, true},
      {"runs past 10,000 lines",
       joined(counting_entries(3, 0, 1, 250, 33), counting_entries(4, 60, 1, 12000, 2)), true},
      {"many runs", joined(counting_entries(0, 0, 2, 5000, 1), counting_entries(9, 40000, 3, 8000, 3)), true},
      {"keys two apart, of one length, past 10,000 lines", spaced_entries(1, 0, {2}, 20000, 33), true},
      {"gaps of every size, among runs",
       joined(spaced_entries(2, 3, {2, 5, 31, 32, 33, 99, 100, 101, 3, 250, 1, 1, 9}, 2000, 6),
              spaced_entries(3, 0, {1, 2, 1, 1, 40, 700, 4095, 4096, 4097, 5000, 8191, 8192, 20000}, 3000, 6)),
       true},
      {"gaps at the last keys, on into the next table",
       joined(spaced_entries(4, 65380, {3, 7, 2}, 100, 2), spaced_entries(5, 1, {2}, 300, 2)), true},
      {"gaps among free entries and other lengths",
       joined(joined(spaced_entries(6, 50, {2}, 600, 4), {{255, 0, {1}}, {6, 1300, {1, 2, 3, 4}}}),
              joined(spaced_entries(6, 1302, {2}, 500, 5), spaced_entries(7, 10, {3}, 200, 1))),
       true},
      {"a run at the last keys", counting_entries(5, 65400, 1, 136, 4), true},
      {"a run over the last key into the next table",
       joined(counting_entries(5, 65500, 1, 36, 4), counting_entries(6, 0, 1, 40, 4)), true},
      {"a run at the last keys, then the first again",
       joined(counting_entries(5, 65530, 1, 6, 4), counting_entries(5, 0, 1, 3, 4)), false},
      {"runs of entries of 0 and 1 bytes",
       joined(counting_entries(2, 0, 1, 300, 0), counting_entries(2, 300, 1, 300, 1)), true},
      {"the free table within a run",
       joined(joined(counting_entries(1, 0, 1, 50, 8), {{255, 0, {1}}}), counting_entries(1, 50, 1, 50, 8)), true},
      {"the free table among them", {{1, 5, {7}}, {255, 0, {1}}, {2, 9, {1, 2}}}, true},
      {"descending", {{2, 9, {1}}, {1, 5, {7, 7}}}, false},
      {"equal tags", {{1, 5, {7}}, {1, 5, {7, 7}}}, false},
      {"descending late", joined(counting_entries(3, 0, 1, 9000, 1), {{3, 10, {}}}), false},
  };
  const std::string path = scratch_path("listing.dba");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(path, archive_image(c.entries));
    for (const byte sourceID : {byte{1}, byte{200}}) {
      const s_listed file = listing_of_file(path, sourceID);
      ASSERT_EQ(file.listed, c.listed);
      if (!file.listed) {
        EXPECT_EQ(file.text, "");
        continue;
      }
      const s_listed load = listing_of_load(path, sourceID);
      EXPECT_EQ(file.result, load.result);
      EXPECT_TRUE(file.text == load.text) << file.text.substr(0, 400);
    }
  }
}

TEST(DatabaseFile, ListingStraightFromAnArchiveCutAtEveryOffset) {
  const std::vector<byte> image = archive_image({{1, 5, {7, 7}}, {3, 0, {}}, {3, 1, {}}, {3, 2, {1, 2, 3, 4}}});
  const std::string path = scratch_path("cut_listing.dba");
  for (std::size_t cut = 0; cut <= image.size(); ++cut) {
    SCOPED_TRACE(cut);
    write_bytes(path, std::vector<byte>(image.begin(), image.begin() + cut));
    const s_listed file = listing_of_file(path, 1);
    // Without a header the load tells damaged alone, with its heading.
    ASSERT_EQ(file.listed, cut >= dba_header_size);
    if (!file.listed) continue;
    const s_listed load = listing_of_load(path, 1);
    EXPECT_EQ(file.result, cut == image.size() ? e_file_result::ok : e_file_result::damaged);
    EXPECT_EQ(file.result, load.result);
    EXPECT_EQ(file.text, load.text);
  }
}

TEST(DatabaseFile, ListingStraightFromAFileLeavesWhatCannotBeMapped) {
  e_file_result result = e_file_result::ok;
  bool cut_short = false;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Database::list_dba_file(scratch_path("no_such.dba").c_str(), 1, &result, &cut_short));
  EXPECT_FALSE(Database::list_dba_file("/dev/null", 1, &result, &cut_short));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

namespace {

// A table file of count records of length bytes, each byte of record i
// being i + seed.
std::vector<byte> counted_table(word length, byte table, dword count, byte seed) {
  std::vector<byte> records(std::size_t{count} * length);
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = static_cast<byte>(i / length + seed);
  return table_image(length, table, records);
}

// The archive that loading the files into a store without entries and
// saving source 0 writes; empty when a load is not ok.
std::vector<byte> archive_by_loads(const std::vector<std::string>& paths, const std::string& archive) {
  Database db(256);
  for (const std::string& path : paths) {
    if (db.load_dbt_file(path.c_str(), Database::e_bytes_kept::in_file) != e_file_result::ok) return {};
  }
  if (db.save_dba_file(archive.c_str(), 0) != e_file_result::ok) return {};
  return read_bytes(archive);
}

std::vector<char*> name_list(std::vector<std::string>& paths) {
  std::vector<char*> names;
  for (std::string& path : paths) names.push_back(&path[0]);
  return names;
}

}  // namespace

// Table files that all load whole are packed straight from the files into
// the very archive their loads and the save write; any other set is left
// to the loads, nothing opened kept.
TEST(TablePack, WritesTheArchiveOfTheLoadsAndSave) {
  const std::vector<std::vector<byte>> files = {
      counted_table(3, 4, 10, 1),      counted_table(33, 2, 7000, 2), counted_table(3, 4, 5, 3),
      table_image(5, 9, {}),           counted_table(1, 0, 3, 4),     counted_table(700, 2, 40, 5),
      counted_table(2, 7, 65536, 6),   counted_table(8, 254, 65000, 7), counted_table(8, 254, 536, 8),
      counted_table(2, 7, 0, 9),
  };
  const struct {
    const char* name;
    std::vector<int> files;  // indexes into files
    bool packed;
  } cases[] = {
      {"one file", {1}, true},
      {"tables out of order, one table in two files", {0, 1, 2, 4}, true},
      {"a file given twice", {2, 2, 0}, true},
      {"a file of no records, another of long ones", {3, 5, 1}, true},
      {"a table's last key taken, by one file", {6, 9, 0}, true},
      {"a table's last key taken, by two files", {7, 8}, true},
      {"no file", {}, true},
      {"one key too many", {7, 8, 4, 8}, false},
  };
  const std::string archive = scratch_path("direct.dba");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      paths.push_back(scratch_path("direct" + std::to_string(i) + ".dbt"));
      write_bytes(paths.back(), files[static_cast<std::size_t>(c.files[i])]);
    }
    const std::vector<byte> expected = archive_by_loads(paths, archive);
    std::vector<char*> names = name_list(paths);
    TablePack pack;
    ASSERT_EQ(pack.open(names.data(), static_cast<int>(names.size())), c.packed);
    if (!c.packed) continue;
    ASSERT_FALSE(expected.empty());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(pack.header(static_cast<int>(i)).f_tableID, files[static_cast<std::size_t>(c.files[i])][2]);
      EXPECT_EQ(pack.size(static_cast<int>(i)), files[static_cast<std::size_t>(c.files[i])].size());
    }
    std::remove(archive.c_str());
    ASSERT_EQ(pack.save(archive.c_str()), e_file_result::ok);
    EXPECT_TRUE(read_bytes(archive) == expected);
  }
}

TEST(TablePack, LeavesFilesThatWouldNotLoadWhole) {
  const std::string sound = scratch_path("sound.dbt");
  write_bytes(sound, counted_table(4, 3, 20, 1));
  std::vector<byte> trailing = counted_table(4, 3, 20, 1);
  trailing.push_back(0);
  const struct {
    const char* name;
    std::vector<byte> image;
  } cases[] = {
      {"a record cut short", trailing},
      {"a header cut short", {4, 0, 3}},
      {"record length 0", table_image(0, 3, {1, 2})},
      {"table 255", counted_table(4, 255, 2, 1)},
      {"more records than keys", counted_table(1, 3, 65537, 1)},
  };
  const std::string path = scratch_path("refused.dbt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(path, c.image);
    std::vector<std::string> paths = {sound, path};
    std::vector<char*> names = name_list(paths);
    TablePack pack;
    EXPECT_FALSE(pack.open(names.data(), 2));
  }
  for (const char* other : {"/no/such/file.dbt", "/dev/null", "/tmp"}) {
    SCOPED_TRACE(other);
    std::vector<std::string> paths = {sound, other};
    std::vector<char*> names = name_list(paths);
    TablePack pack;
    EXPECT_FALSE(pack.open(names.data(), 2));
  }
}

// A table file cut short after it was opened: nothing written, the
// previous archive kept.
TEST(TablePack, RefusesAFileCutShortSinceItWasOpened) {
  const std::string table = scratch_path("cut_direct.dbt");
  const std::string archive = scratch_path("cut_direct.dba");
  write_bytes(table, counted_table(3, 4, 60000, 1));
  write_bytes(archive, archive_image({{1, 1, {1}}}));
  const std::vector<byte> previous = read_bytes(archive);
  std::vector<std::string> paths = {table};
  std::vector<char*> names = name_list(paths);
  TablePack pack;
  ASSERT_TRUE(pack.open(names.data(), 1));
  ASSERT_EQ(::truncate(table.c_str(), 8 + 3 * 50000), 0);
  EXPECT_EQ(pack.save(archive.c_str()), e_file_result::damaged);
  EXPECT_EQ(read_bytes(archive), previous);
  EXPECT_FALSE(has_temp_file(archive));
}
