// Database: key allocation and the operations on whole tables and sources.
#include "store/database.h"

#include <new>

#include "store/entry_order.h"

// Counts up from key 0 to the first gap: with keys 0, 1, 3 the walk stops at k = 2. Without a key
// 0 where the search lands, the answer is 0.
word Database::search_free_key(byte table, byte source) const {
  dword p = search_entry(DBTag(table, source, 0));
  if (p_entry_list[p].tag.key() != 0) return 0;
  if (p_entry_list[p].tag.table() != table) return 0;
  // The walk compares keys and tables only, so other sources of the same
  // table can continue the count; the callers rely on this exact result.
  word k = 0;
  for (;;) {
    ++p;
    ++k;
    if (p >= p_list_size) return k;
    const DBTag slot = p_entry_list[p].tag;
    if (slot.key() != k || slot.table() != table) return k;
  }
}

// Returns one past the key of the group's last entry, leaving gaps unfilled: keys 0, 1, 5 give 6.
// An empty group gives 0.
word Database::search_last_free_key(byte table, byte source) const {
  dword p = search_entry(DBTag(table, source, 0));
  auto in_group = [&](dword i) {
    return i < p_nb_entry && p_entry_list[i].tag.table() == table &&
           p_entry_list[i].tag.source() == source;
  };
  // Key 0 may be absent, so the search can land just before the group; one step forward covers
  // that.
  if (!in_group(p)) ++p;
  bool met = false;
  word last = 0;
  for (; in_group(p); ++p) {
    last = p_entry_list[p].tag.key();
    met = true;
  }
  return met ? static_cast<word>(last + 1) : 0;
}

dword Database::search_table_entry(byte tableID) const {
  dword p = search_entry(DBTag(tableID, 0, 0));
  if (entry_table_tag(p) != tableID) ++p;
  return p;
}

void Database::remove_table(byte tableID) {
  dword p = search_table_entry(tableID);
  // Of two entries carrying (table, 0, 0) the search may stop on the second.
  while (p > 0 && p <= p_nb_entry && entry_table_tag(p - 1) == tableID) --p;
  // Fixed before the loop because p_nb_entry falls with each released slot; testing against the
  // live count could end the scan early.
  const dword n = p_nb_entry;
  for (; p < n && p_entry_list[p].tag.table() == tableID; ++p) {
    release_slot(p);
    --p_nb_entry;
  }
  sort_list();
}

void Database::remove_source(byte sourceID) {
  const dword n = p_nb_entry;
  for (dword i = 0; i < n; ++i) {
    if (p_entry_list[i].tag.source() != sourceID) continue;
    release_slot(i);
    --p_nb_entry;
  }
  sort_list();
}

DBTag Database::copy(DBTag src_tag, byte dest_source) {
  const dword s = search_entry(src_tag);
  if (p_nb_entry >= p_list_size || !is_found(src_tag, s)) return DBTag();
  const byte t = src_tag.table();
  const DBTag tag(t, dest_source, search_free_key(t, dest_source));
  // The key count ignores sources, so it can yield a key that dest_source already holds; the copy
  // is refused then.
  if (is_found(tag, search_entry(tag))) return DBTag();
  const DBData* source = p_entry_list[s].dataobj;
  const byte* in_file = mapped_bytes(source);
  const word length = p_entry_list[s].length;
  DBData* duplicate = in_file != nullptr ? new (std::nothrow) DBData(in_file, length)
                                         : new (std::nothrow) DBData(source);
  // A failed block allocation leaves the new DBData empty, so the length comparison catches what
  // the null test cannot.
  if (duplicate == nullptr || duplicate->length() != length) {
    delete duplicate;
    return DBTag();
  }
  return append_entry(tag, duplicate);
}
