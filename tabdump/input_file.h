// Reading tabdump's FILE once into memory, and telling a table file from
// an archive by what it holds.
#ifndef TABTOOLS_TABDUMP_INPUT_FILE_H_
#define TABTOOLS_TABDUMP_INPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/input_bytes.h"
#include "common/input_check.h"
#include "common/little_endian.h"
#include "common/table_format.h"
#include "store/database.h"
#include "tabdump/command_line.h"

// Table file entries carry source 0 and keys from 0 in file order; archive
// entries carry source 1, as the viewer loads them.
constexpr byte archive_source = 1;

// One entry as the dump shows it. A table file's key is the record's
// position, which may pass the 65,535 an archive's key stops at.
struct s_entry_view {
  byte table;
  byte source;
  dword key;
  const byte* data;
  word length;
};

// Entries one after another of one table: the archive's entries a table at
// a time (the store keeps them in tag order), and whether all of them are
// length bytes long.
struct s_entry_run {
  byte tableID;
  dword first;  // index of the first entry
  dword end;    // one past the last
  word length;
  bool same_length;
};

struct s_input {
  const char* path = nullptr;  // as given; "-" for standard input
  const char* name = nullptr;  // as messages name it
  e_file_kind kind = e_file_kind::by_content;  // as read
  e_file_result result = e_file_result::cannot_open;
  InputBytes bytes;
  // A table file's header, when there is one: its table is dumped even
  // when the file holds no record.
  bool has_header = false;
  fs_dbtable_header header{};
  // A table file's records, whole ones only, read in place.
  dword nb_records = 0;
  // An archive's entries, as the store loads them; or, when the file holds
  // them whole in ascending tag order, as the store would keep them, read
  // where they are: entry_at[i] is the offset of entry i's record.
  std::unique_ptr<Database> db;
  std::unique_ptr<std::uint32_t[]> entry_at;
  dword nb_in_place = 0;
  // An archive read in place was written as the archiver writes it.
  bool in_place_as_written = false;
  // An archive's tables, in order.
  std::vector<s_entry_run> runs;

  dword nb_entry() const {
    if (db != nullptr) return db->nb_entry();
    return entry_at != nullptr ? nb_in_place : nb_records;
  }
  byte entry_table(dword index) const {
    if (db != nullptr) return db->get_tag(index).table();
    return entry_at != nullptr ? bytes.data()[entry_at[index]] : header.f_tableID;
  }
  word entry_length(dword index) const {
    if (db != nullptr) return db->entry_length(index);
    return entry_at != nullptr ? get_u16(bytes.data() + entry_at[index] + 4) : header.f_length;
  }
  // Whether every entry of [first, end), which lies in one table, is length
  // bytes long, told without looking at the entries where that is known.
  bool all_of_length(dword first, dword end, word length) const;
  // Entry index; the store's bytes are copied to scratch (65,535 bytes
  // and eight more), a file's are read where they are, but for the last
  // entries, whose text must not be read a word at a time past the end of
  // the file's bytes.
  s_entry_view entry(dword index, byte* scratch) const { return entry(index, entry_length(index), scratch); }
  // The same for an entry whose length is known already.
  s_entry_view entry(dword index, word length, byte* scratch) const {
    if (db != nullptr) return stored_entry(index, length, scratch);
    if (entry_at != nullptr) {
      const std::size_t at = entry_at[index];
      const byte* record = bytes.data() + at;
      const byte* data = readable(at + dba_entry_size, length, scratch);
      return {record[0], archive_source, get_u16(record + 2), data, length};
    }
    const std::size_t at = dbt_header_size + std::size_t{index} * header.f_length;
    return {header.f_tableID, 0, index, readable(at, header.f_length, scratch), header.f_length};
  }

 private:
  // An entry or record this near the end of the bytes is copied before its
  // text is read a word at a time.
  static constexpr std::size_t word_bytes = 8;

  s_entry_view stored_entry(dword index, word length, byte* scratch) const;
  // The length bytes at offset at, where they are, or copied to scratch
  // and followed by zero bytes when they lie that near the end.
  const byte* readable(std::size_t at, word length, byte* scratch) const {
    if (bytes.size() - at >= std::size_t{length} + word_bytes) return bytes.data() + at;
    return copied(at, length, scratch);
  }
  const byte* copied(std::size_t at, word length, byte* scratch) const;
};

// Reads path ("-": standard input) whole into memory, once, and loads it.
// The kind is requested's, or else the content's; where the content reads
// whole as both kinds or as neither, the extension ".dbt" or ".dba"
// decides. Returns false, after printing why to console, when the file
// cannot be read or its kind cannot be told; a damaged file of a known kind
// returns true with result damaged and the entries read whole.
bool load_input(const char* path, e_file_kind requested, s_input* input, std::FILE* console);

// Whether the file holds exactly what the converter and the archiver write
// for its entries: reserved fields 0, and an archive's entries in the
// store's order. Only then can converted dumps give back the same bytes.
bool written_as_tools_write(const s_input& input);

#endif  // TABTOOLS_TABDUMP_INPUT_FILE_H_
