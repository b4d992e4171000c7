// Database: reading table files and archives, writing archives.
#include "store/database.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "common/input_check.h"
#include "common/little_endian.h"
#include "common/safe_file.h"
#include "store/entry_order.h"

namespace {

// Input is read in blocks of this size; any record or data block fits.
constexpr std::size_t input_block_size = 1 << 18;
// The archive writer fills blocks of this size before each write: 256 KiB
// take the file system some milliseconds less per million entries than
// 64 KiB.
constexpr std::size_t output_block_size = 1 << 18;
constexpr std::size_t largest_data = 65535;
static_assert(output_block_size >= largest_data && output_block_size >= dba_header_size,
              "a header, a record or any entry's data fits one output block");

// A file opened for reading in binary mode, handed out in pieces from one
// large block, and closed on every path out of the loader.
class InputFile {
 public:
  explicit InputFile(const char* filename) : p_file(open_input(filename)) {
    if (p_file != nullptr) p_block.reset(new (std::nothrow) byte[input_block_size]);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (p_file != nullptr) std::fclose(p_file);
  }
  bool is_open() const { return p_file != nullptr; }
  // Whether the reading block could be had.
  bool is_ready() const { return p_block != nullptr; }
  // The next size bytes, valid until the next call; nullptr when the file
  // ends (or fails) first.
  const byte* take(std::size_t size) {
    if (p_end - p_begin < size && !refill(size)) {
      p_last_short = p_end - p_begin;
      return nullptr;
    }
    const byte* piece = p_block.get() + p_begin;
    p_begin += size;
    return piece;
  }
  // Whether the last take found the file ended with nothing left to read:
  // a clean end, not a cut record or a read error.
  bool at_end() const { return p_last_short == 0 && std::feof(p_file) && !std::ferror(p_file); }

 private:
  bool refill(std::size_t size) {
    const std::size_t left = p_end - p_begin;
    std::memmove(p_block.get(), p_block.get() + p_begin, left);
    p_begin = 0;
    p_end = left;
    while (p_end < size && !std::feof(p_file) && !std::ferror(p_file)) {
      p_end += std::fread(p_block.get() + p_end, 1, input_block_size - p_end, p_file);
    }
    return p_end >= size;
  }

  std::FILE* p_file;
  std::unique_ptr<byte[]> p_block;
  std::size_t p_begin = 0;
  std::size_t p_end = 0;
  std::size_t p_last_short = 0;
};

// Collects the archive in blocks and hands each full one to the file.
class OutputBlocks {
 public:
  explicit OutputBlocks(SafeFile* file) : p_file(file), p_block(new (std::nothrow) byte[output_block_size]) {}
  bool is_ready() const { return p_block != nullptr; }
  // Room for size more bytes (at most output_block_size), writing out the
  // full block first when needed; nullptr once a write failed.
  byte* room(std::size_t size) {
    if (output_block_size - p_used < size && !flush()) return nullptr;
    byte* at = p_block.get() + p_used;
    p_used += size;
    return at;
  }
  bool flush() {
    const bool ok = p_file->write(p_block.get(), p_used);
    p_used = 0;
    return ok;
  }

 private:
  SafeFile* p_file;
  std::unique_ptr<byte[]> p_block;
  std::size_t p_used = 0;
};

// Bytes the file is known to hold after offset: 0 when its size cannot be
// told (a pipe), where the list then grows only as entries arrive.
std::uintmax_t bytes_after(const char* filename, std::uintmax_t offset) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(filename, error);
  if (error) return 0;
  return size > offset ? size - offset : 0;
}

fs_dbarchive_header decode_archive_header(const byte* p) {
  return {get_u32(p), get_u32(p + 4), get_u32(p + 8), get_u32(p + 12)};
}

fs_dbarchive_entry decode_archive_entry(const byte* p) {
  return {p[0], p[1], get_u16(p + 2), get_u16(p + 4)};
}

void encode_archive_entry(const fs_dbarchive_entry& entry, byte* p) {
  p[0] = entry.f_table;
  p[1] = 0;
  put_u16(p + 2, entry.f_key);
  put_u16(p + 4, entry.f_length);
}

}  // namespace

bool Database::reserve_slots(dword count) {
  // The list must keep one slot free after count more entries.
  // Growth without reordering: the loads fill the free slots in slot order
  // and sort once at the end. The doublings that takes are made in one
  // move, or one by one as far as memory allows.
  dword size = p_list_size;
  while (size - p_nb_entry <= count && size <= 0x7FFFFFFFu) size *= 2;
  if (size != p_list_size && size - p_nb_entry > count && grow_list_to(size)) return true;
  while (p_list_size - p_nb_entry <= count) {
    if (!grow_list()) return false;
  }
  return true;
}

bool Database::add_loaded(DBTag tag, const byte* data, word length) {
  if (p_nb_entry + 1 >= p_list_size && !reserve_slots(1)) return false;
  void* room = claim_room(DBData::placed_size(length));
  if (room == nullptr) return false;
  p_entry_list[p_nb_entry].tag = tag;
  p_entry_list[p_nb_entry].dataobj = DBData::place(room, data, length);
  ++p_nb_entry;
  return true;
}

void Database::merge_loaded(dword first_new) {
  if (p_equal_tags) {
    sort_list();
    return;
  }
  // The new entries are ascending and carry keys no entry has, and they
  // took the lowest free slots, so the free slots stay in order: one merge
  // gives the sorted list without a pass over all of it.
  merge_runs(p_entry_list, first_new, p_nb_entry);
  assert(std::is_sorted(p_entry_list, p_entry_list + p_list_size, tag_below));
}

e_file_result Database::save_dba_file(const char* filename, byte sourceID) const {
  dword count = 0;
  for (dword i = 0; i < p_nb_entry; ++i) count += p_entry_list[i].tag.source() == sourceID ? 1 : 0;
  SafeFile file;
  if (file.open(filename) != e_open_result::ok) return e_file_result::cannot_open;
  OutputBlocks out(&file);
  if (!out.is_ready()) return e_file_result::write_failed;
  byte* header = out.room(dba_header_size);
  std::memset(header, 0, dba_header_size);
  put_u32(header, count);  // the first room of a fresh block is always there
  bool ok = true;
  for (dword i = 0; ok && i < p_nb_entry; ++i) {
    const s_Database_entry& slot = p_entry_list[i];
    if (slot.tag.source() != sourceID) continue;
    const word length = slot.dataobj->length();
    // A record and its data may fall into two blocks; either fits one.
    byte* record = out.room(dba_entry_size);
    if (record != nullptr) encode_archive_entry({slot.tag.table(), 0, slot.tag.key(), length}, record);
    byte* data = record != nullptr ? out.room(length) : nullptr;
    ok = data != nullptr;
    if (ok) slot.dataobj->read(data, length);
  }
  return ok && out.flush() && file.commit() ? e_file_result::ok : e_file_result::write_failed;
}

e_file_result Database::load_dba_file(const char* filename, byte sourceID) {
  InputFile file(filename);
  if (!file.is_open()) return e_file_result::cannot_open;
  if (!file.is_ready()) return e_file_result::damaged;
  const byte* header = file.take(dba_header_size);
  if (header == nullptr) return e_file_result::damaged;
  const dword announced = decode_archive_header(header).f_nb_entry;
  // All growth comes first, but only for entries the file can hold; a
  // count beyond it must not make the list grow without bound. The data
  // takes about the room it takes in the file.
  const std::uintmax_t bytes = bytes_after(filename, dba_header_size);
  const std::uintmax_t room = bytes / dba_entry_size;
  reserve_slots(room < announced ? static_cast<dword>(room) : announced);
  const std::uintmax_t most = std::uintmax_t{announced} * DBData::placed_size(largest_data);
  if (bytes > 0 && announced > 0) reserve_room(static_cast<std::size_t>(std::min(bytes, most)));
  dword read_whole = 0;
  bool skipped = false;
  for (; read_whole < announced; ++read_whole) {
    const byte* record = file.take(dba_entry_size);
    if (record == nullptr) break;
    // Scalars, not the decoded record: a record kept on the stack is read
    // back whole right after its bytes were written, and waits for them.
    const DBTag tag(record[0], sourceID, get_u16(record + 2));
    const word length = get_u16(record + 4);
    const byte* data = file.take(length);
    if (data == nullptr) break;
    if (tag.table() == DBTag::free_table) {
      skipped = true;  // the store cannot keep it apart from its free slots
      continue;
    }
    if (!add_loaded(tag, data, length)) break;
  }
  sort_list();
  return read_whole == announced && !skipped ? e_file_result::ok : e_file_result::damaged;
}

e_file_result Database::load_dbt_file(const char* filename) {
  InputFile file(filename);
  if (!file.is_open()) return e_file_result::cannot_open;
  if (!file.is_ready()) return e_file_result::damaged;
  const byte* encoded = file.take(dbt_header_size);
  if (encoded == nullptr) return e_file_result::damaged;
  const fs_dbtable_header header = decode_table_header(encoded);
  if (header.f_length == 0 || header.f_tableID == DBTag::free_table) return e_file_result::damaged;
  const byte table = header.f_tableID;
  const word first = search_last_free_key(table, 0);
  // Keys never wrap onto a key in use: a group ending at 65535 takes no more.
  const bool full = first == 0 && is_found(DBTag(table, 0, 65535), search_entry(DBTag(table, 0, 65535)));
  dword room = full ? 0 : 65536 - dword{first};
  const std::uintmax_t records = bytes_after(filename, dbt_header_size) / header.f_length;
  const dword expected = static_cast<dword>(std::min<std::uintmax_t>(records, room));
  // Growth first, as the archive loader does: the list is moved once.
  if (expected > 0) {
    reserve_slots(expected);
    reserve_room(DBData::placed_size(header.f_length) * std::size_t{expected});
  }
  const dword before = p_nb_entry;
  e_file_result result = e_file_result::ok;
  for (dword key = first;; ++key) {
    const byte* record = file.take(header.f_length);
    if (record == nullptr) {
      if (!file.at_end()) result = e_file_result::damaged;
      break;
    }
    if (room == 0) {
      result = e_file_result::too_many_records;
      break;
    }
    if (!add_loaded(DBTag(table, 0, static_cast<word>(key)), record, header.f_length)) {
      result = e_file_result::damaged;
      break;
    }
    --room;
  }
  merge_loaded(before);
  return result;
}

bool Database::is_dba_file(const char* filename) {
  InputFile file(filename);
  if (!file.is_open() || !file.is_ready()) return false;
  const byte* header = file.take(dba_header_size);
  if (header == nullptr) return false;
  // The count is not trusted: the walk ends where the file does.
  for (dword left = decode_archive_header(header).f_nb_entry; left > 0; --left) {
    const byte* record = file.take(dba_entry_size);
    if (record == nullptr) return false;
    const fs_dbarchive_entry entry = decode_archive_entry(record);
    if (entry.f_table == DBTag::free_table || file.take(entry.f_length) == nullptr) return false;
  }
  return true;
}

std::uintmax_t Database::dbt_record_count(const char* filename) {
  InputFile file(filename);
  if (!file.is_open() || !file.is_ready()) return 0;
  const byte* encoded = file.take(dbt_header_size);
  if (encoded == nullptr) return 0;
  const word length = decode_table_header(encoded).f_length;
  return length == 0 ? 0 : bytes_after(filename, dbt_header_size) / length;
}
