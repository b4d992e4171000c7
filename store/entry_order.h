// Ordering of a whole entry list, as the store's sort leaves it.
#ifndef TABTOOLS_STORE_ENTRY_ORDER_H_
#define TABTOOLS_STORE_ENTRY_ORDER_H_

#include "store/database.h"
#include "store/types.h"

// The exact arrangement matters wherever entries share a tag (an archive
// loaded twice, archives merged): the slot order of equal tags decides
// which of them search_entry finds, and so which one select, update,
// remove and copy act on; which data tabpeek lists, and in what order;
// the bytes save_dba_file writes; and what get_tag(index) and
// remove(index) see. The functions below keep that arrangement, the sort
// and the single-entry moves alike. Without equal tags any ascending order
// is that arrangement.

// Sorts the size slots of list into ascending tag order and returns whether
// two entries now share a tag. The arrangement is exactly the one an
// exchange sort leaves (for i ascending, for j descending from the end down
// to i + 1, exchange slots j and i when j's tag is strictly below i's).
// One or two ascending runs of distinct tags are merged in place; any
// other list is arranged in O(n log n) over the slots up to the last entry
// (exchange_origins), with distinct tags as with equal ones. Free slots
// (table 255, no data) always end up behind the entries in ascending tag
// order. Two runs of distinct tags take nothing but a buffer for the
// shorter side of a long rotation (see merge_runs). Other unordered lists
// of entries alone, their objects below 2^48 as user addresses are, take
// 14 bytes per slot: the values, their origins written over them, and
// exchange_origins' room, which then holds each slot's object and length
// in one word. Lists with free slots among the entries take 20: a copy of
// the list instead, and the origins apart. Either takes what else
// exchange_origins needs. Should that memory be missing, equal tags keep
// their present order instead of the exchange arrangement; the list still
// ends sorted.
bool sort_entries(s_Database_entry* list, dword size);

// Merges the ascending runs [0, middle) and [middle, count) in place, by
// rotations; the runs must share no tag, so the result is the sorted order.
// A long rotation whose shorter side holds at most 65,536 slots moves that
// side through a buffer when one can be had.
void merge_runs(s_Database_entry* list, dword middle, dword count);

// The entry in slot count - 1, whose tag no other entry carries, moves to
// where the exchange sort puts it in the ordered list before it, in one
// pass. Where entries share tags (shared), the entries it passes are
// carried along as that sort carries them: each run of equal tags gives
// its first entry to the end of the run. Otherwise this is a block move.
void place_last_entry(s_Database_entry* list, dword count, bool shared);

// Slot index of the ordered list, just freed (the default tag), goes
// behind the count - 1 entries left and among the free slots of the size
// slots as the exchange sort puts it, in one pass. Where entries share
// tags, each run of equal tags behind index gives its last entry to the
// front of the run.
void close_gap(s_Database_entry* list, dword index, dword count, dword size, bool shared);

// Puts count free slots back in ascending tag order.
void order_free_slots(s_Database_entry* list, dword count);

// True when the slot is free: table 255, the store's reserved table.
inline bool is_free_slot(const s_Database_entry& slot) {
  return slot.tag.table() == DBTag::free_table;
}

inline bool tag_below(const s_Database_entry& a, const s_Database_entry& b) {
  return a.tag.number() < b.tag.number();
}

#endif  // TABTOOLS_STORE_ENTRY_ORDER_H_
