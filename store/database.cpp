// Database: the entry store, its growth, lookups and single-entry operations.
#include "store/database.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "store/entry_order.h"
#include "store/large_memory.h"
#include "store/listing_text.h"

namespace {

constexpr dword min_list_size = 16;

void mark_free(s_Database_entry* slot, dword number) {
  slot->tag.number(number);
  slot->length = 0;
  slot->dataobj = nullptr;
}

}  // namespace

Database::Database(dword list_size) : Database(list_size, s_may_fail{}) {
  if (p_entry_list == nullptr) {
    // No result can carry this, and no operation may go on without a list.
    std::printf("Out of memory: cannot allocate an entry list of %lu slots\n",
                static_cast<unsigned long>(list_size < min_list_size ? min_list_size : list_size));
    std::fflush(stdout);
    std::exit(1);
  }
}

Database::Database(dword list_size, s_may_fail) {
  if (list_size < min_list_size) list_size = min_list_size;
  std::size_t bytes = sizeof(s_Database_entry) * std::size_t{list_size};
  p_entry_list = static_cast<s_Database_entry*>(allocate_large(&bytes));
  if (p_entry_list == nullptr) return;
  p_list_size = list_size;
  for (dword i = 0; i < p_list_size; ++i) mark_free(&p_entry_list[i], DBTag::default_number);
}

std::unique_ptr<Database> Database::create(dword list_size) {
  std::unique_ptr<Database> db(new (std::nothrow) Database(list_size, s_may_fail{}));
  if (db != nullptr && db->p_entry_list == nullptr) db.reset();
  return db;
}

Database::~Database() {
  const s_mapped_file* hint = nullptr;
  for (dword i = 0; p_nb_holding > 0 && i < p_nb_entry; ++i) release_data(p_entry_list[i].dataobj, &hint);
  free_blocks();
  release_large(p_entry_list, sizeof(s_Database_entry) * std::size_t{p_list_size});
}

dword Database::search_entry(DBTag tag) const {
  const dword n = tag.number();
  // Signed bounds over all slots, free ones included: the key searches rely
  // on exactly this probe sequence. 64 bits keep huge lists from overflowing.
  long long low = 0;
  long long high = static_cast<long long>(p_list_size) - 1;
  long long mid = 0;
  while (low <= high) {
    mid = (low + high) / 2;
    const dword probe = p_entry_list[mid].tag.number();
    if (n < probe) {
      high = mid - 1;
    } else if (n == probe) {
      break;
    } else {
      low = mid + 1;
    }
  }
  return static_cast<dword>(mid);
}

bool Database::is_found(DBTag tag, dword position) const {
  return position < p_nb_entry && p_entry_list[position].tag == tag;
}

void Database::resize() {
  const dword old_size = p_list_size;
  grow_list();
  // Called with free slots of the default tag left, the doubling puts the
  // new (255, 0, 0) slots behind them; callers from outside must find the
  // list in order all the same.
  if (p_list_size != old_size && p_nb_entry < old_size) {
    order_free_slots(p_entry_list + p_nb_entry, p_list_size - p_nb_entry);
  }
}

bool Database::grow_list() { return p_list_size <= 0x7FFFFFFFu && grow_list_to(p_list_size * 2); }

bool Database::grow_list_to(dword new_size) {
  std::size_t bytes = sizeof(s_Database_entry) * std::size_t{new_size};
  void* grown = reallocate_large(p_entry_list, sizeof(s_Database_entry) * std::size_t{p_list_size}, &bytes);
  if (grown == nullptr) return false;
  p_entry_list = static_cast<s_Database_entry*>(grown);
  for (dword i = p_list_size; i < new_size; ++i) mark_free(&p_entry_list[i], DBTag::grown_number);
  p_list_size = new_size;
  return true;
}

void Database::sort_list() { p_equal_tags = sort_entries(p_entry_list, p_list_size); }

bool Database::grow_if_full() {
  if (p_nb_entry == p_list_size) grow_list();
  return p_nb_entry < p_list_size;
}

DBTag Database::append_entry(DBTag tag, DBData* data) {
  ++p_nb_holding;  // made with new
  p_entry_list[p_nb_entry] = s_Database_entry{tag, data->length(), data};
  ++p_nb_entry;
  place_last_entry(p_entry_list, p_nb_entry, p_equal_tags);
  grow_if_full();
  return tag;
}

DBTag Database::insert(byte tableID, const void* data, word length) {
  if (length == 0 || tableID == DBTag::free_table || p_nb_entry >= p_list_size) return DBTag();
  const DBTag tag(tableID, p_default_sourceID, search_free_key(tableID, p_default_sourceID));
  if (is_found(tag, search_entry(tag))) return DBTag();
  DBData* copy = new (std::nothrow) DBData(data, length);
  if (copy == nullptr || copy->length() != length) {
    delete copy;
    return DBTag();
  }
  return append_entry(tag, copy);
}

bool Database::update(DBTag tag, const void* data, word length) {
  const dword position = search_entry(tag);
  if (length == 0 || !is_found(tag, position)) return false;
  DBData* entry = p_entry_list[position].dataobj;
  if (entry == nullptr) return false;
  // Bytes read in place from a mapped file are never written over.
  if (mapped_bytes(entry) != nullptr) return replace_mapped(position, data, length);
  // A rewritten entry of a load may take a heap block of its own.
  const bool held = entry->holds_memory();
  const bool written = entry->write(data, length);
  p_entry_list[position].length = entry->length();
  p_nb_holding += static_cast<dword>(entry->holds_memory()) - static_cast<dword>(held);
  return written;
}

bool Database::replace_mapped(dword position, const void* data, word length) {
  DBData* copy = new (std::nothrow) DBData(data, length);
  if (copy == nullptr || copy->length() != length) {
    delete copy;
    return false;
  }
  ++p_nb_holding;  // made with new
  p_entry_list[position].dataobj = copy;
  p_entry_list[position].length = length;
  return true;
}

bool Database::select(void* target, DBTag tag, word length) const {
  const dword position = search_entry(tag);
  return is_found(tag, position) && select(target, position, length);
}

bool Database::select(void* target, dword index, word length) const {
  if (index >= p_nb_entry || p_entry_list[index].dataobj == nullptr) return false;
  read_entry(p_entry_list[index], target, length);
  return true;
}

void Database::release_slot(dword index) {
  release_data(p_entry_list[index].dataobj);
  mark_free(&p_entry_list[index], DBTag::default_number);
}

bool Database::remove(dword index) {
  if (index >= p_nb_entry) return false;
  release_slot(index);
  close_gap(p_entry_list, index, p_nb_entry, p_list_size, p_equal_tags);
  --p_nb_entry;
  return true;
}

bool Database::remove(DBTag tag) {
  const dword position = search_entry(tag);
  return is_found(tag, position) && remove(position);
}

word Database::entry_length(DBTag tag) const {
  const dword position = search_entry(tag);
  return is_found(tag, position) ? entry_length(position) : 0;
}

word Database::entry_length(dword index) const {
  return index < p_nb_entry ? p_entry_list[index].length : word{0};
}

byte Database::entry_table_tag(dword index) const {
  return index < p_nb_entry ? p_entry_list[index].tag.table() : DBTag::free_table;
}

DBTag Database::get_tag(dword index) const {
  return index < p_list_size ? p_entry_list[index].tag : DBTag();
}

void Database::debug() const {
  // Formatted here and written in large blocks: a listing of a million
  // lines should cost little more than its bytes.
  ListingBlocks listing(p_nb_entry);
  listing.put(p_entry_list, p_nb_entry);
  listing.finish();
}
