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

#include "common/little_endian.h"
#include "common/safe_file.h"
#include "store/entry_order.h"

namespace {

constexpr std::size_t stream_buffer_size = 1 << 16;

// A file opened for reading in binary mode with a large buffer, closed on
// every path out of the loader.
class InputFile {
 public:
  explicit InputFile(const char* filename) : p_file(std::fopen(filename, "rb")) {
    if (p_file != nullptr) std::setvbuf(p_file, nullptr, _IOFBF, stream_buffer_size);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (p_file != nullptr) std::fclose(p_file);
  }
  bool is_open() const { return p_file != nullptr; }
  // Reads exactly size bytes; false when the file ends (or fails) first.
  bool read(void* target, std::size_t size) {
    p_last_read = size == 0 ? 0 : std::fread(target, 1, size, p_file);
    return p_last_read == size;
  }
  // Reads up to size bytes; fewer only at the end of the file or a failure.
  std::size_t read_some(void* target, std::size_t size) {
    return std::fread(target, 1, size, p_file);
  }
  // Whether the last read found the file ended with nothing left to read:
  // a clean end, not a cut record or a read error.
  bool at_end() const { return p_last_read == 0 && std::feof(p_file) && !std::ferror(p_file); }

 private:
  std::FILE* p_file;
  std::size_t p_last_read = 0;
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

fs_dbtable_header decode_table_header(const byte* p) {
  return {get_u16(p), p[2], p[3], get_u16(p + 4), get_u16(p + 6)};
}

// Reads an archive header; false when the file ends inside it.
bool read_archive_header(InputFile* file, dword* announced) {
  byte header[dba_header_size];
  if (!file->read(header, sizeof header)) return false;
  *announced = decode_archive_header(header).f_nb_entry;
  return true;
}

// Reads the next entry record and its data into data (65,535 bytes); false
// when either is not there whole.
bool read_archive_entry(InputFile* file, byte* data, fs_dbarchive_entry* entry) {
  byte record[dba_entry_size];
  if (!file->read(record, sizeof record)) return false;
  *entry = decode_archive_entry(record);
  return file->read(data, entry->f_length);
}

// Walks the entry records of an archive block by block, passing over the
// data bytes without copying them: checking an archive before it is
// replaced must cost little beside the pack itself.
class ArchiveWalk {
 public:
  explicit ArchiveWalk(dword announced) : p_left(announced) {}
  // Whether every announced entry was there whole.
  bool done() const { return p_left == 0 && p_skip == 0; }
  // Walks the bytes from p to end; false at an entry of table 255, which
  // no load keeps.
  bool feed(const byte* p, const byte* end) {
    while (p < end && !done()) {
      const std::size_t available = static_cast<std::size_t>(end - p);
      if (p_skip == 0 && p_have == 0 && available >= dba_entry_size) {
        // The usual case: a whole entry record in the block, read in place.
        const fs_dbarchive_entry entry = decode_archive_entry(p);
        if (entry.f_table == DBTag::free_table) return false;
        p += dba_entry_size;
        p_skip = entry.f_length;
        --p_left;
        continue;
      }
      if (p_skip > 0) {
        const std::size_t passed = std::min(p_skip, available);
        p += passed;
        p_skip -= passed;
        continue;
      }
      const std::size_t taken = std::min(dba_entry_size - p_have, available);
      std::memcpy(p_record + p_have, p, taken);
      p += taken;
      p_have += taken;
      if (p_have < dba_entry_size) break;
      const fs_dbarchive_entry entry = decode_archive_entry(p_record);
      if (entry.f_table == DBTag::free_table) return false;
      p_have = 0;
      p_skip = entry.f_length;
      --p_left;
    }
    return true;
  }

 private:
  dword p_left;
  std::size_t p_have = 0;  // bytes of the current entry record so far
  std::size_t p_skip = 0;  // data bytes of the last entry still to pass
  byte p_record[dba_entry_size] = {};
};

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
  // and sort once at the end.
  while (p_list_size - p_nb_entry <= count) {
    if (!grow_list()) return false;
  }
  return true;
}

bool Database::add_loaded(DBTag tag, const byte* data, word length) {
  if (p_nb_entry + 1 >= p_list_size && !reserve_slots(1)) return false;
  DBData* entry = new (std::nothrow) DBData(data, length);
  if (entry == nullptr || entry->length() != length) {
    delete entry;
    return false;
  }
  p_entry_list[p_nb_entry].tag = tag;
  p_entry_list[p_nb_entry].dataobj = entry;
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
  byte header[dba_header_size] = {};
  put_u32(header, count);
  bool ok = file.write(header, sizeof header);
  std::unique_ptr<byte[]> data(new (std::nothrow) byte[65535]);
  if (data == nullptr) return e_file_result::write_failed;
  for (dword i = 0; ok && i < p_nb_entry; ++i) {
    const s_Database_entry& slot = p_entry_list[i];
    if (slot.tag.source() != sourceID) continue;
    const word length = slot.dataobj->length();
    byte record[dba_entry_size];
    encode_archive_entry({slot.tag.table(), 0, slot.tag.key(), length}, record);
    slot.dataobj->read(data.get(), length);
    ok = file.write(record, sizeof record) && file.write(data.get(), length);
  }
  return ok && file.commit() ? e_file_result::ok : e_file_result::write_failed;
}

e_file_result Database::load_dba_file(const char* filename, byte sourceID) {
  InputFile file(filename);
  if (!file.is_open()) return e_file_result::cannot_open;
  dword announced = 0;
  if (!read_archive_header(&file, &announced)) return e_file_result::damaged;
  // All growth comes first, but only for entries the file can hold; a
  // count beyond it must not make the list grow without bound.
  const std::uintmax_t room = bytes_after(filename, dba_header_size) / dba_entry_size;
  reserve_slots(room < announced ? static_cast<dword>(room) : announced);
  std::unique_ptr<byte[]> data(new (std::nothrow) byte[65535]);
  if (data == nullptr) return e_file_result::damaged;
  dword read_whole = 0;
  bool skipped = false;
  for (; read_whole < announced; ++read_whole) {
    fs_dbarchive_entry entry;
    if (!read_archive_entry(&file, data.get(), &entry)) break;
    if (entry.f_table == DBTag::free_table) {
      skipped = true;  // the store cannot keep it apart from its free slots
      continue;
    }
    if (!add_loaded(DBTag(entry.f_table, sourceID, entry.f_key), data.get(), entry.f_length)) break;
  }
  sort_list();
  return read_whole == announced && !skipped ? e_file_result::ok : e_file_result::damaged;
}

e_file_result Database::load_dbt_file(const char* filename) {
  InputFile file(filename);
  if (!file.is_open()) return e_file_result::cannot_open;
  byte encoded[dbt_header_size];
  if (!file.read(encoded, sizeof encoded)) return e_file_result::damaged;
  const fs_dbtable_header header = decode_table_header(encoded);
  if (header.f_length == 0 || header.f_tableID == DBTag::free_table) return e_file_result::damaged;
  std::unique_ptr<byte[]> record(new (std::nothrow) byte[header.f_length]);
  if (record == nullptr) return e_file_result::damaged;
  const byte table = header.f_tableID;
  const word first = search_last_free_key(table, 0);
  // Keys never wrap onto a key in use: a group ending at 65535 takes no more.
  const bool full = first == 0 && is_found(DBTag(table, 0, 65535), search_entry(DBTag(table, 0, 65535)));
  dword room = full ? 0 : 65536 - dword{first};
  const dword before = p_nb_entry;
  e_file_result result = e_file_result::ok;
  for (dword key = first;; ++key) {
    if (!file.read(record.get(), header.f_length)) {
      if (!file.at_end()) result = e_file_result::damaged;
      break;
    }
    if (room == 0) {
      result = e_file_result::too_many_records;
      break;
    }
    if (!add_loaded(DBTag(table, 0, static_cast<word>(key)), record.get(), header.f_length)) {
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
  dword announced = 0;
  if (!file.is_open() || !read_archive_header(&file, &announced)) return false;
  std::unique_ptr<byte[]> block(new (std::nothrow) byte[stream_buffer_size]);
  if (block == nullptr) return false;
  // The count is not trusted: the walk ends where the file does.
  ArchiveWalk walk(announced);
  while (!walk.done()) {
    const std::size_t got = file.read_some(block.get(), stream_buffer_size);
    if (got == 0 || !walk.feed(block.get(), block.get() + got)) return false;
  }
  return true;
}

std::uintmax_t Database::dbt_record_count(const char* filename) {
  InputFile file(filename);
  byte encoded[dbt_header_size];
  if (!file.is_open() || !file.read(encoded, sizeof encoded)) return 0;
  const word length = decode_table_header(encoded).f_length;
  return length == 0 ? 0 : bytes_after(filename, dbt_header_size) / length;
}
