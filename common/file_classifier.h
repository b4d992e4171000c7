// Telling what a file holds, a table file or an archive, from its bytes.
// Every reader of the two formats takes its findings from here and applies
// its own rule to them.
#ifndef TABTOOLS_COMMON_FILE_CLASSIFIER_H_
#define TABTOOLS_COMMON_FILE_CLASSIFIER_H_

#include <cstdint>

#include "common/archive_format.h"
#include "common/block_reader.h"
#include "common/table_format.h"

// The file read as a table file: from its header and its size alone.
struct s_table_findings {
  bool has_header = false;        // the file holds a whole header
  fs_dbtable_header header = {};  // as read, when has_header
  bool size_known = false;        // a regular file: the counts below hold
  std::uint64_t nb_record = 0;    // whole records after the header
  std::uint64_t nb_trailing = 0;  // bytes after them: a record cut short

  bool length_zero() const { return has_header && header.f_length == 0; }
  bool free_table() const { return has_header && header.f_tableID == free_tableID; }
  bool reserved_not_zero() const {
    return has_header && (header.f_reserved1 | header.f_reserved2 | header.f_reserved3) != 0;
  }
  // A header with a record length, then whole records only.
  bool whole_records() const {
    return has_header && header.f_length != 0 && size_known && nb_trailing == 0;
  }
};

// The findings for a file whose first nb_first bytes are at first (the
// header when nb_first >= dbt_header_size) and whose size is size, when
// size_known. A record length 0 counts every byte after the header as
// trailing.
s_table_findings find_table_file(const std::uint8_t* first, std::size_t nb_first,
                                 bool size_known, std::uint64_t size);
// The findings for the file of a reader at its start, which stays there.
s_table_findings find_table_file(BlockReader* file);

// The file read as an archive: entry by entry, as far as they are whole.
struct s_archive_findings {
  bool has_header = false;           // the file holds a whole header
  fs_dbarchive_header header = {};   // as read, when has_header
  std::uint32_t nb_whole = 0;        // entries read whole, from the first
  std::uint32_t nb_free_table = 0;   // of them, those naming free_tableID
  bool reserved_not_zero = false;    // in the header or an entry read whole
  bool bytes_after = false;          // bytes follow the last announced entry

  // Announced entries the file does not hold whole.
  std::uint32_t nb_past_end() const { return header.f_nb_entry - nb_whole; }
  // Every announced entry whole, none of the free table.
  bool whole_entries() const { return has_header && nb_past_end() == 0 && nb_free_table == 0; }
};

// An archive read entry by entry from a reader at the file's start, in one
// pass. The count is not trusted: the walk ends where the file does.
class ArchiveWalk {
 public:
  // Reads the header; without one there is no entry.
  explicit ArchiveWalk(BlockReader* file) : p_file(file) {
    const std::uint8_t* header = file->take(dba_header_size);
    if (header != nullptr) find_header(header, &p_found);
  }

  // The findings walk_to_end gives for a file whose size bytes are at data.
  static s_archive_findings walk_bytes(const std::uint8_t* data, std::size_t size);
  // The same, handing each entry read whole to sink as walk does; data
  // stays valid after the call, as long as the bytes do.
  template <class Sink>
  static s_archive_findings walk_bytes(const std::uint8_t* data, std::size_t size, Sink&& sink) {
    s_archive_findings found;
    if (size < dba_header_size) return found;
    find_header(data, &found);
    bool go_on = true;
    const std::uint8_t* end = data + size;
    const std::uint8_t* last = walk_on(data + dba_header_size, end, &found, sink, &go_on);
    found.bytes_after = found.nb_past_end() == 0 && last != end;
    return found;
  }

  // For bytes that come into memory piece by piece: hands on the entries
  // that lie whole in [p, end) after those *found counts (its header found
  // by find_header), adds them to *found and returns where the last one
  // ends, from which the next piece's walk goes on; *go_on false when sink
  // said to stop.
  template <class Sink>
  static const std::uint8_t* walk_on(const std::uint8_t* p, const std::uint8_t* end,
                                     s_archive_findings* found, Sink& sink, bool* go_on) {
    s_tally tally{found->nb_whole, found->header.f_nb_entry};
    p = walk_span(p, end, &tally, sink, go_on);
    found->nb_whole = tally.whole;
    found->nb_free_table += tally.free_table;
    found->reserved_not_zero |= tally.reserved != 0;
    return p;
  }

  // Decodes the header at header (dba_header_size bytes) into *found.
  static void find_header(const std::uint8_t* header, s_archive_findings* found) {
    found->has_header = true;
    found->header = decode_archive_header(header);
    found->reserved_not_zero =
        (found->header.f_reserved1 | found->header.f_reserved2 | found->header.f_reserved3) != 0;
  }

  // Hands each entry read whole, in file order, to sink(entry, data), data
  // being its f_length bytes (valid during the call), until the announced
  // entries are read, one is not there whole, or sink returns false; an
  // entry sink stopped at counts as read whole. Returns the findings.
  template <class Sink>
  const s_archive_findings& walk(Sink&& sink) {
    s_tally tally{p_found.nb_whole, p_found.header.f_nb_entry};
    bool go_on = true;
    while (go_on && tally.whole < tally.announced) {
      go_on = walk_ahead(&tally, sink);
      if (!go_on || tally.whole == tally.announced) break;
      // The entry that crosses the end of what was read ahead, read on.
      const std::uint8_t* record = p_file->take(dba_entry_size);
      if (record == nullptr) break;
      const fs_dbarchive_entry entry = decode_archive_entry(record);
      const std::uint8_t* data = p_file->take(entry.f_length);
      if (data == nullptr) break;
      go_on = tally.count(entry) && sink(entry, data);
    }
    p_found.nb_whole = tally.whole;
    p_found.nb_free_table += tally.free_table;
    p_found.reserved_not_zero |= tally.reserved != 0;
    return p_found;
  }

  // The findings so far.
  const s_archive_findings& findings() const { return p_found; }

  // Walks on to the end of the announced entries and reads one byte more,
  // for bytes_after.
  const s_archive_findings& walk_to_end();

 private:
  // Counted in locals while walking, where the reader's stores cannot
  // touch them.
  struct s_tally {
    std::uint32_t whole;
    std::uint32_t announced;
    std::uint32_t free_table = 0;
    std::uint8_t reserved = 0;
    bool count(const fs_dbarchive_entry& entry) {
      ++whole;
      free_table += entry.f_table == free_tableID ? 1 : 0;
      reserved |= entry.f_reserved;
      return true;
    }
  };

  // Hands on the entries that lie whole in [p, end), decoded in place, and
  // returns where the last one handed on ends; *go_on false when sink said
  // to stop.
  template <class Sink>
  static const std::uint8_t* walk_span(const std::uint8_t* p, const std::uint8_t* end,
                                       s_tally* tally, Sink& sink, bool* go_on) {
    while (*go_on && tally->whole < tally->announced && end - p >= dba_entry_size) {
      const std::uint16_t length = get_u16(p + 4);
      const std::size_t step = dba_entry_size + std::size_t{length};
      // Entries of one length in a row: the next one's place is known
      // before its length is read, so the reads need not wait for one
      // another.
      for (;;) {
        if (static_cast<std::size_t>(end - p) < step) return p;
        const fs_dbarchive_entry entry = decode_archive_entry(p);
        *go_on = tally->count(entry) && sink(entry, p + dba_entry_size);
        p += step;
        if (!*go_on || tally->whole == tally->announced || end - p < dba_entry_size || get_u16(p + 4) != length) {
          break;
        }
      }
    }
    return p;
  }

  // Hands on the entries that lie whole in the bytes read ahead; false
  // when sink said to stop.
  template <class Sink>
  bool walk_ahead(s_tally* tally, Sink& sink) {
    const std::uint8_t* const start = p_file->ahead();
    bool go_on = true;
    const std::uint8_t* p = walk_span(start, start + p_file->nb_ahead(), tally, sink, &go_on);
    p_file->skip(static_cast<std::size_t>(p - start));
    return go_on;
  }

  BlockReader* p_file;
  s_archive_findings p_found;
};

enum class e_file_content { unreadable, empty, table_file, archive, table_file_and_archive, neither };

struct s_file_findings {
  // unreadable: the file cannot be opened, or no reading block had. A
  // table file: whole records of a table other than free_tableID, however
  // many. An archive: every announced entry whole, none of free_tableID.
  e_file_content kind = e_file_content::unreadable;
  // unreadable: the errno of the open, or ENOMEM without a reading block.
  int open_error = 0;
  s_table_findings table;
  s_archive_findings archive;
};

// Reads the file at path once, from its start, as both kinds.
s_file_findings classify_file(const char* path);

// The same findings for a file's bytes already in memory, size of them at
// data (the whole file: its size is known). Never unreadable.
s_file_findings classify_bytes(const std::uint8_t* data, std::size_t size);

// What a file is, by its findings; empty: it holds no byte.
e_file_content file_content(const s_file_findings& found, bool empty);

// classify_bytes handing each entry read whole, as an archive, to sink as
// ArchiveWalk::walk_bytes does, so that a reader of the bytes needs no
// second pass. A sink that returns false ends the walk, and the findings
// then tell of the entries before.
template <class Sink>
s_file_findings classify_bytes(const std::uint8_t* data, std::size_t size, Sink&& sink) {
  s_file_findings found;
  found.table = find_table_file(data, size, true, size);
  found.archive = ArchiveWalk::walk_bytes(data, size, sink);
  found.kind = file_content(found, size == 0);
  return found;
}

// The file at path read as a table file alone: its header and its size,
// without the pass over the file that the archive reading takes. Nothing
// found when it cannot be opened.
s_table_findings classify_table_file(const char* path);

#endif  // TABTOOLS_COMMON_FILE_CLASSIFIER_H_
