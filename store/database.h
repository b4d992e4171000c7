// Database: the sorted entry store, its key allocation and its files.
#ifndef TABTOOLS_STORE_DATABASE_H_
#define TABTOOLS_STORE_DATABASE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "../common/archive_format.h"
#include "../common/table_format.h"
#include "dbdata.h"
#include "dbtag.h"
#include "types.h"

// One slot of the entry list. A free slot carries table 255 and no data.
// The entry's length rides in the slot (in what would be padding), so that
// the listing never visits the entries' bytes; it always equals
// dataobj->length(), and 0 without data. An entry read in place from a
// file the store mapped has no object: dataobj is then the address of its
// bytes in the mapping, which the store tells by where it lies, and never
// uses as an object.
struct s_Database_entry {
  DBTag tag;
  word length;
  DBData* dataobj;
};
static_assert(sizeof(DBData*) < 8 || sizeof(s_Database_entry) == 16, "with 64-bit pointers the length costs the slot no room");

// What reading an archive found (common/file_classifier.h), which the
// archive loaders end with, and the reader the table loader reads with.
struct s_archive_findings;
struct s_table_findings;
class BlockReader;

// The file layouts, fs_dbtable_header, fs_dbarchive_header and
// fs_dbarchive_entry, are in table_format.h and archive_format.h.

// Outcome of a file operation. Anything but ok leaves a save's previous
// file as it was; a load keeps the entries it read whole. too_many_records
// is a table file whose records need more keys than its table has left (a
// table keys at most 65,536 entries): the file itself is sound.
// out_of_memory: a load that could not have the memory to go on (the file
// may be sound); it keeps the entries added before, as damaged does.
enum class e_file_result { ok, cannot_open, damaged, write_failed, too_many_records, out_of_memory };

// Holds entries (byte strings of 0 to 65,535 bytes) under tags, in one array
// of slots kept in ascending tag order over its whole size, free slots last.
// The store owns the array and every entry's DBData; bytes are copied in and
// out. Failures show in results only; the store prints nothing but debug().
class Database {
 public:
  // Starts empty with max(list_size, 16) free slots and default source 1.
  // Ends the program with a message when that list cannot be allocated.
  explicit Database(dword list_size);
  // The same, but nullptr instead of the program's end when the store or
  // its list cannot be allocated.
  static std::unique_ptr<Database> create(dword list_size);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Adds a copy of length bytes under (tableID, default source, free key).
  // Returns the new tag, or the default tag when nothing was added: length 0,
  // table 255, no free slot, no free key, or no memory.
  DBTag insert(byte tableID, const void* data, word length);
  // Replaces a found entry's bytes with a copy of length bytes of data;
  // the tag and the entry's index stay. Returns false, changing nothing,
  // for length 0, a tag not found, or when the memory for the new bytes
  // cannot be had (the entry then keeps its old bytes).
  bool update(DBTag tag, const void* data, word length);
  // Copies min(length, entry length) bytes of a found entry (or of the entry
  // at index) into target. Returns false, target untouched, when not found.
  bool select(void* target, DBTag tag, word length) const;
  bool select(void* target, dword index, word length) const;
  // Removes a found entry (or the entry at index); false when there is none.
  bool remove(DBTag tag);
  bool remove(dword index);

  // The entry's length; 0 when not found or index is not an entry.
  word entry_length(DBTag tag) const;
  word entry_length(dword index) const;
  // The entry's table ID; 255 when index is not an entry.
  byte entry_table_tag(dword index) const;
  // The tag in slot index; a tag of table 255 at or beyond nb_entry().
  DBTag get_tag(dword index) const;
  dword nb_entry() const { return p_nb_entry; }
  // The number of slots, free ones included.
  dword list_size() const { return p_list_size; }
  byte default_source() const { return p_default_sourceID; }
  void default_source(byte sourceID) { p_default_sourceID = sourceID; }

  // The search position of tag: the slot where a binary search over all
  // slots stops. It holds the tag only if found (see is_found).
  dword search_entry(DBTag tag) const;
  // Restores ascending tag order over all slots, equal tags in the
  // arrangement the exchange sort leaves them. Needs working memory only
  // for a list out of order; should it be missing, the list still ends
  // ascending with every free slot behind the entries, but equal tags keep
  // their present order.
  void sort_list();
  // Doubles the list, keeping it in order; changes nothing when memory (or
  // 32 bits) runs out.
  void resize();
  // Prints the entry listing to standard output.
  void debug() const;

  // Writes every entry of source sourceID to the archive filename, through a
  // temporary file renamed over it when complete: on any failure the old
  // file stays as it was. A device or pipe is written directly. A replaced
  // file keeps its permission bits. cannot_open: a link that names no file,
  // a file the user may not write, or no temporary file could be created.
  // damaged: entries kept in a mapped file (e_bytes_kept::in_file) read as
  // zeros, the file having been cut short since it was loaded.
  e_file_result save_dba_file(const char* filename, byte sourceID) const;
  // How a load keeps the entries' bytes: copies of their own, whatever
  // becomes of the file; or, for a caller that does not depend on their
  // bytes staying as they were loaded (a listing, an archive made of table
  // files at once), read where they lie in the file, mapped for as long as
  // the store lives, so that they take no memory of their own. A file rewritten in place meanwhile then
  // shows its new bytes, and one cut short zeros past its new end. Where
  // the file cannot be mapped, they are copied.
  enum class e_bytes_kept { copied, in_file };
  // Adds every entry of an archive under source sourceID, keeping tags as
  // they are, also where they equal tags already held. A damaged archive
  // keeps the entries read whole; a count beyond the file is not trusted.
  // out_of_memory when the file could not be opened, or its entries not
  // kept, for lack of memory.
  e_file_result load_dba_file(const char* filename, byte sourceID, e_bytes_kept kept = e_bytes_kept::copied);
  // The same for an archive whose size bytes are in memory at data, the
  // whole file: its size is known. The bytes are copied; the caller keeps
  // them. Never cannot_open.
  e_file_result load_dba_bytes(const void* data, std::size_t size, byte sourceID);
  // Adds every record of a table file as an entry of source 0, with keys
  // counting up from search_last_free_key(table, 0). A file that is cut,
  // names table 255 is damaged; one that would need a key past 65535 gives
  // too_many_records. The whole records before the fault are kept, also
  // when memory ran out (out_of_memory). kept as for archives. With
  // header, the file's header goes there when the file holds one whole.
  e_file_result load_dbt_file(const char* filename, e_bytes_kept kept = e_bytes_kept::copied,
                              fs_dbtable_header* header = nullptr);
  // Prints the listing that debug() would print after load_dba_file(
  // filename, sourceID) into a store without entries, straight from the
  // file, where the store would keep its entries in the file's own order
  // (they ascend): the result such a load would give goes into *result,
  // and into *cut_short whether entries are missing because the file was
  // cut short after it was opened (while it was read). False, nothing
  // printed, when the file cannot be listed so (not a regular file,
  // without a header when opened, entries out of order or equal, no
  // memory): the caller then loads and lists it.
  static bool list_dba_file(const char* filename, byte sourceID, e_file_result* result, bool* cut_short);
  // Whether filename reads whole as an archive, as load_dba_file would
  // load it with ok; keeps nothing. False when it cannot be opened.
  static bool is_dba_file(const char* filename);
  // The whole records a table file holds; 0 when it has no sound header.
  static std::uintmax_t dbt_record_count(const char* filename);

  // A key no entry of (table, source) carries, by the walk from the search
  // position of (table, source, 0); not always the smallest free one.
  word search_free_key(byte table, byte source) const;
  // One more than the highest key of (table, source), in 16 bits; 0 if none.
  word search_last_free_key(byte table, byte source) const;
  // The index of the table's first entry, or an index where
  // entry_table_tag() gives another table or 255.
  dword search_table_entry(byte tableID) const;
  // Remove every entry of one table, or of one source.
  void remove_table(byte tableID);
  void remove_source(byte sourceID);
  // Adds a copy of a found entry under (its table, dest_source, free key).
  // Returns the new tag, or the default tag when nothing was added.
  DBTag copy(DBTag src_tag, byte dest_source);

 private:
  // Without a list when it cannot be allocated (p_entry_list nullptr).
  struct s_may_fail {};
  Database(dword list_size, s_may_fail);

  bool is_found(DBTag tag, dword position) const;
  bool grow_if_full();
  // Doubles the list, new slots (255, 0, 0) behind the others; false when
  // memory (or 32 bits) runs out.
  bool grow_list();
  // Grows the list to new_size slots (more than it has), as that many
  // doublings would, in one move.
  bool grow_list_to(dword new_size);
  DBTag append_entry(DBTag tag, DBData* data);
  // update for an entry read in place from a mapped file: a copy of its
  // own takes its place.
  bool replace_mapped(dword position, const void* data, word length);
  void release_slot(dword index);
  bool reserve_slots(dword count);
  bool add_loaded(DBTag tag, const byte* data, word length);
  // add_loaded for count records of length bytes at data, tags counting
  // up from first in one table and source; false, nothing added, when the
  // list or the newest block has no room for all of them.
  bool add_records(DBTag first, const byte* data, word length, dword count);
  // The keys left to the table and source of first from its key on.
  dword keys_left(DBTag first) const;
  // The table loader's records at records, in a mapped file of which found
  // tells, kept where they lie, as entries from first on, at most room of
  // them.
  e_file_result add_mapped_records(const byte* records, const s_table_findings& found, DBTag first, dword room);
  // The table loader's records from the reader, after the header, as
  // entries from first on, at most room of them (the keys the table has
  // left); ok at the file's clean end.
  e_file_result add_table_records(BlockReader* file, DBTag first, word length, dword room);
  // The archive loader's steps: growth for the entries bytes of the file
  // after its header can hold; one entry added (false, *stopped true, when
  // memory runs out; the free table skipped; with image, the store's block
  // that data lies in, the bytes kept there); the sort and the result.
  void reserve_archive(dword announced, std::uint64_t bytes);
  bool add_archive_entry(const fs_dbarchive_entry& entry, const byte* data, byte sourceID, bool* stopped,
                         byte* image = nullptr);
  // How many entries and slots the list has, to tell whether a load changed it.
  struct s_list_shape {
    dword nb_entry;
    dword list_size;
    bool operator!=(const s_list_shape& other) const {
      return nb_entry != other.nb_entry || list_size != other.list_size;
    }
  };
  s_list_shape list_shape() const { return {p_nb_entry, p_list_size}; }
  // ascending: the entries added came in ascending tag order, above every
  // entry held before.
  e_file_result end_archive_load(const s_archive_findings& found, bool stopped, s_list_shape before,
                                 bool ascending = false);
  // Loads the archive of size bytes open as fd (at its start, nothing
  // read) with its entries in place, the result into *result; false,
  // nothing read, when no block of its size can be had.
  bool load_dba_image(int fd, std::uint64_t size, byte sourceID, e_file_result* result);
  // add_loaded for bytes that lie in a block of the store, after room for
  // an object's head: kept there when long enough.
  bool add_in_place(DBTag tag, byte* data, word length);
  // Loads the archive of size bytes open as fd (nothing read) by mapping
  // it, each entry's bytes read where they lie in the file, the result
  // into *result; false, the store as it was, when it cannot be mapped
  // or was cut short while it was read.
  bool load_dba_mapped(int fd, std::uint64_t size, byte sourceID, e_file_result* result);
  // Takes back the entries from slot first on and the newest mapping,
  // which they were read from, leaving the list in order.
  void drop_mapped_load(dword first);
  void merge_loaded(dword first_new);

  // The blocks the loaders place their entries' DBData in, newest first;
  // the store frees them when it is destroyed.
  struct s_data_block;
  // Makes sure the newest block has size bytes free; false when no block
  // can be had.
  bool reserve_room(std::size_t size);
  // size bytes of the newest block (a new one if they do not fit), or
  // nullptr when memory runs out.
  void* claim_room(std::size_t size) {
    if (static_cast<std::size_t>(p_room_end - p_room) < size) return claim_new_block(size);
    void* room = p_room;
    p_room += size;
    return room;
  }
  void* claim_new_block(std::size_t size);
  void free_blocks();
  // A file mapped for entries read in place; the store keeps them newest
  // first and unmaps them when it is destroyed.
  struct s_mapped_file {
    s_mapped_file* next;
    const byte* begin;
    std::size_t size;
    // A last entry of no bytes lies at the file's end, within its last page.
    bool holds(const byte* at) const { return at >= begin && at <= begin + size; }
  };
  // Ends an entry's DBData, wherever it lives; nothing for bytes in a
  // mapped file (hint as for mapped_bytes).
  void release_data(DBData* data, const s_mapped_file** hint = nullptr);
  // The size bytes of the file open as fd, mapped read-only and watched
  // for a cut (common/mapping_guard.h); nullptr when that cannot be had.
  // map_file keeps the mapping with the store; map_watched leaves it to
  // the caller, who ends it with unmap_watched.
  const byte* map_file(int fd, std::size_t size);
  static const byte* map_watched(int fd, std::size_t size);
  static void unmap_watched(const byte* begin, std::size_t size);
  void unmap_newest();
  // The bytes of the entry whose dataobj is data when they lie in a mapped
  // file; nullptr for an object (or no data). A caller that reads many
  // entries passes a hint, the file the last one lay in, tried first.
  const byte* mapped_bytes(const DBData* data, const s_mapped_file** hint = nullptr) const {
    if (p_mapped == nullptr) return nullptr;
    const byte* at = reinterpret_cast<const byte*>(data);
    if (hint != nullptr && *hint != nullptr && (*hint)->holds(at)) return at;
    return find_mapped(at, hint);
  }
  const byte* find_mapped(const byte* at, const s_mapped_file** hint) const;
  // The dataobj of an entry whose bytes lie in a mapped file at bytes.
  static DBData* in_file_object(const byte* bytes);
  // Whether a read of a mapped file found it cut short: its bytes past its
  // new end read as zeros.
  bool mapping_cut() const;
  // Copies min(length, the entry's length) bytes of the entry in slot to
  // target.
  void read_entry(const s_Database_entry& slot, void* target, word length,
                  const s_mapped_file** hint = nullptr) const {
    const byte* in_file = mapped_bytes(slot.dataobj, hint);
    if (in_file == nullptr) {
      slot.dataobj->read(target, length);
      return;
    }
    copy_entry_bytes(target, in_file, length < slot.length ? length : slot.length);
  }

  s_Database_entry* p_entry_list = nullptr;
  byte p_default_sourceID = 1;
  dword p_nb_entry = 0;
  dword p_list_size = 0;
  // Whether two entries may carry one tag (only archive loads make such
  // pairs); while false, single inserts and removals keep the order by one
  // binary search and one shift instead of a full sort.
  bool p_equal_tags = false;
  s_data_block* p_blocks = nullptr;
  s_mapped_file* p_mapped = nullptr;
  // What is left of the newest block.
  byte* p_room = nullptr;
  byte* p_room_end = nullptr;
  // The bytes of all blocks, the measure of the next block's growth.
  std::size_t p_block_bytes = 0;
  // Entries whose DBData frees memory when it ends; while there are none,
  // destruction need not visit the entries.
  dword p_nb_holding = 0;
};

// Table files packed into one archive straight from the files: the archive
// that loading them one after another into a store without entries
// (load_dbt_file) and saving source 0 (save_dba_file) writes, made without
// an entry list, so that no fresh memory is cleared for one. Such loads
// number a table's records from key 0 on, file after file in the order
// given, and the save writes the tables in ascending order. Only files
// those loads take whole are packed so.
class TablePack {
 public:
  TablePack() = default;
  TablePack(const TablePack&) = delete;
  TablePack& operator=(const TablePack&) = delete;
  ~TablePack();

  // Opens the count table files at names and reads their headers, keeping
  // them open. False, nothing kept, when any of them would not load whole
  // into such a store: it cannot be opened, is no regular file or is the
  // standard output, has no whole header, a record length 0, table 255 or
  // bytes after its last whole record, or its table's keys would pass
  // 65535; or memory or descriptors run out. The caller then loads them.
  bool open(char* const* names, int count);
  // The header of the file at index, as read, and the file's size then.
  const fs_dbtable_header& header(int index) const { return p_files[index].header; }
  std::uint64_t size(int index) const { return p_files[index].size; }
  // Writes the archive as save_dba_file does, with its results; damaged
  // when a file no longer holds the records it held when opened (it was
  // cut short meanwhile): nothing is then written.
  e_file_result save(const char* filename) const;

 private:
  struct s_file {
    int fd;
    fs_dbtable_header header;
    std::uint64_t size;
    dword nb_record;
  };
  void close_files();

  std::unique_ptr<s_file[]> p_files;
  // The files in the order their records go: by table, then as given.
  std::unique_ptr<int[]> p_order;
  int p_count = 0;
  dword p_nb_entry = 0;
  std::uint64_t p_total = 0;  // bytes of the archive
};

#endif  // TABTOOLS_STORE_DATABASE_H_
