// Sorting the entry list into the arrangement of the store's exchange sort.
#include "store/entry_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "store/exchange_order.h"

namespace {

// Index of the first slot whose tag is above the next one's, or size - 1
// when the list is ascending. Sets *shared when two adjacent entries carry
// one tag, which in an ascending list is the only way entries share one.
dword first_descent(const s_Database_entry* list, dword size, bool* shared) {
  *shared = false;
  for (dword i = 0; i + 1 < size; ++i) {
    if (tag_below(list[i + 1], list[i])) return i;
    if (list[i].tag == list[i + 1].tag && !is_free_slot(list[i])) *shared = true;
  }
  return size == 0 ? 0 : size - 1;
}

// One past the last slot that holds an entry.
dword entry_span(const s_Database_entry* list, dword size) {
  while (size > 0 && is_free_slot(list[size - 1])) --size;
  return size;
}

// Next slot at or after i that holds an entry, or limit.
dword next_entry(const s_Database_entry* list, dword i, dword limit) {
  while (i < limit && is_free_slot(list[i])) ++i;
  return i;
}

// Walks the entries of [begin, limit) skipping free slots; returns the slot
// where their ascending run breaks (limit if it does not) and sets *shared
// when two neighbours of the run carry one tag.
dword run_end(const s_Database_entry* list, dword begin, dword limit, bool* shared) {
  dword previous = next_entry(list, begin, limit);
  if (previous == limit) return limit;
  for (dword i = next_entry(list, previous + 1, limit); i < limit;
       i = next_entry(list, i + 1, limit)) {
    if (tag_below(list[i], list[previous])) return i;
    if (list[i].tag == list[previous].tag) *shared = true;
    previous = i;
  }
  return limit;
}

// Whether an entry of the ascending run [a, a_limit) carries a tag of the
// ascending run [b, b_limit); both skip free slots.
bool runs_share_tag(const s_Database_entry* list, dword a, dword a_limit, dword b, dword b_limit) {
  a = next_entry(list, a, a_limit);
  b = next_entry(list, b, b_limit);
  while (a < a_limit && b < b_limit) {
    if (list[a].tag == list[b].tag) return true;
    if (tag_below(list[a], list[b])) {
      a = next_entry(list, a + 1, a_limit);
    } else {
      b = next_entry(list, b + 1, b_limit);
    }
  }
  return false;
}

// Whether two entries of [0, span) share a tag, without moving any slot.
// Sets *runs to the number of ascending runs (1, 2, or 3 for more); for
// more than two runs the answer waits for the sorted list (false here).
bool entries_share_tags(const s_Database_entry* list, dword span, int* runs) {
  bool shared = false;
  const dword second = run_end(list, 0, span, &shared);
  if (second == span) {
    *runs = 1;
    return shared;
  }
  const dword third = run_end(list, second, span, &shared);
  if (third != span) {
    *runs = 3;
    return false;
  }
  *runs = 2;
  return shared || runs_share_tag(list, 0, second, second, span);
}

// Moves the entries of [0, span) to the front, keeping their order; returns
// their count. Free slots are interchangeable, so their order is not kept.
dword gather_entries(s_Database_entry* list, dword span) {
  dword count = 0;
  for (dword i = 0; i < span; ++i) {
    if (is_free_slot(list[i])) continue;
    if (i != count) std::swap(list[count], list[i]);
    ++count;
  }
  return count;
}

// Slots are plain values, so a shift of many is one block move.
static_assert(std::is_trivially_copyable_v<s_Database_entry>);

// std::rotate, except that a long rotation with a short side, as a table
// file loaded into the middle of a large store takes, holds that side in
// a buffer and moves the other as one block: several times faster than
// the exchanges of std::rotate. Without the buffer, std::rotate.
s_Database_entry* rotate_slots(s_Database_entry* first, s_Database_entry* middle, s_Database_entry* last) {
  constexpr std::size_t short_side = 1 << 16;
  constexpr std::size_t long_rotation = 1 << 12;
  const std::size_t left = static_cast<std::size_t>(middle - first);
  const std::size_t right = static_cast<std::size_t>(last - middle);
  const std::size_t held = std::min(left, right);
  if (held == 0 || held > short_side || left + right < long_rotation) return std::rotate(first, middle, last);
  void* buffer = std::malloc(sizeof(s_Database_entry) * held);
  if (buffer == nullptr) return std::rotate(first, middle, last);
  const std::size_t bytes = sizeof(s_Database_entry) * held;
  if (right <= left) {
    std::memcpy(buffer, middle, bytes);
    std::memmove(first + right, first, sizeof(s_Database_entry) * left);
    std::memcpy(first, buffer, bytes);
  } else {
    std::memcpy(buffer, first, bytes);
    std::memmove(first, middle, sizeof(s_Database_entry) * right);
    std::memcpy(first + right, buffer, bytes);
  }
  std::free(buffer);
  return first + right;
}

// Merges the ascending ranges [first, middle) and [middle, last) in place by
// rotations: a range that fits one gap of the other costs one binary search
// and one rotation.
void merge_in_place(s_Database_entry* first, s_Database_entry* middle, s_Database_entry* last) {
  const auto len1 = middle - first;
  const auto len2 = last - middle;
  if (len1 == 0 || len2 == 0) return;
  if (!tag_below(*middle, *(middle - 1))) return;
  if (len1 + len2 == 2) {
    std::swap(*first, *middle);
    return;
  }
  s_Database_entry* cut1;
  s_Database_entry* cut2;
  if (len1 > len2) {
    cut1 = first + len1 / 2;
    cut2 = std::lower_bound(middle, last, *cut1, tag_below);
  } else {
    cut2 = middle + len2 / 2;
    cut1 = std::upper_bound(first, middle, *cut2, tag_below);
  }
  s_Database_entry* new_middle = rotate_slots(cut1, middle, cut2);
  merge_in_place(first, cut1, new_middle);
  merge_in_place(new_middle, cut2, last);
}

// Orders the entries of [0, count), two ascending runs that share no tag.
void merge_two_runs(s_Database_entry* list, dword count) {
  bool unused = false;
  const dword second = run_end(list, 0, count, &unused);
  if (second < count) merge_in_place(list, list + second, list + count);
}

// Whether two of the ascending entries of [0, count) share a tag.
bool sorted_share_tags(const s_Database_entry* list, dword count) {
  for (dword i = 0; i + 1 < count; ++i) {
    if (list[i].tag == list[i + 1].tag) return true;
  }
  return false;
}

// Asks for the line at from ahead of its read, where the compiler can.
void read_soon(const void* from) {
#if defined(__GNUC__)
  __builtin_prefetch(from);
#else
  static_cast<void>(from);
#endif
}

// Fills every slot x with the slot origin[x] held, from a copy of the
// list in copy: reads that do not wait for each other. Returns whether two
// neighbours among the first count slots, which end holding the entries,
// now carry one tag.
bool gather_slots(s_Database_entry* list, dword span, dword count, const dword* origin, s_Database_entry* copy) {
  std::memcpy(copy, list, sizeof(s_Database_entry) * span);
  constexpr dword ahead = 64;  // reads asked for early: each one misses the cache, and many can be on their way
  bool shared = false;
  dword previous = 0;
  for (dword x = 0; x < span; ++x) {
    if (x + ahead < span) read_soon(copy + origin[x + ahead]);
    list[x] = copy[origin[x]];
    const dword number = list[x].tag.number();
    shared |= x < count && x > 0 && number == previous;
    previous = number;
  }
  return shared;
}

dword count_entries(const s_Database_entry* list, dword span) {
  dword count = 0;
  for (dword i = 0; i < span; ++i) count += is_free_slot(list[i]) ? 0 : 1;
  return count;
}

// A slot's object and length in one word, for lists whose objects all lie
// below 2^48 (as user addresses do): the gather then reads 8 bytes a slot
// where it would read 16, and needs no copy of the list.
constexpr int length_shift = 48;
constexpr std::uint64_t object_bits = (std::uint64_t{1} << length_shift) - 1;

std::uint64_t object_of(const s_Database_entry& slot) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(slot.dataobj));
}

// The values of the slots of [0, span), free slots as one value above every
// entry; returns the number of entries and sets *packable when every slot
// holds an entry whose object fits the packed word.
dword fill_values(const s_Database_entry* list, dword span, dword* values, bool* packable) {
  dword count = 0;
  std::uint64_t high = 0;
  for (dword i = 0; i < span; ++i) {
    const bool free = is_free_slot(list[i]);
    values[i] = free ? DBTag::grown_number : list[i].tag.number();
    count += free ? 0 : 1;
    high |= object_of(list[i]) & ~object_bits;
  }
  *packable = count == span && high == 0;
  return count;
}

// The slots of [0, span), all entries, moved to their origins (over values)
// with the tags in ascending order at the start of room. Each slot's object
// and length are packed into room first, from the back, so that each word
// lands on sorted tags already read; the tags go straight into their slots.
// Returns whether two neighbours now carry one tag.
bool gather_packed(s_Database_entry* list, dword span, const dword* origin, void* room) {
  byte* const bytes = static_cast<byte*>(room);
  bool shared = false;
  dword above = 0;
  for (dword x = span; x-- > 0;) {
    dword number;
    std::memcpy(&number, bytes + sizeof(dword) * x, sizeof number);
    shared |= x + 1 < span && number == above;
    above = number;
    const std::uint64_t packed = object_of(list[x]) | std::uint64_t{list[x].length} << length_shift;
    std::memcpy(bytes + sizeof(packed) * x, &packed, sizeof packed);
    list[x].tag.number(number);
  }
  constexpr dword ahead = 64;  // reads asked for early, as in gather_slots
  for (dword x = 0; x < span; ++x) {
    if (x + ahead < span) read_soon(bytes + sizeof(std::uint64_t) * origin[x + ahead]);
    std::uint64_t packed;
    std::memcpy(&packed, bytes + sizeof(packed) * origin[x], sizeof packed);
    list[x].dataobj = reinterpret_cast<DBData*>(static_cast<std::uintptr_t>(packed & object_bits));
    list[x].length = static_cast<word>(packed >> length_shift);
  }
  return shared;
}

// Without the working memory the entries still end ascending, equal tags in
// their present order.
dword arrange_stably(s_Database_entry* list, dword span, bool* shared) {
  std::stable_sort(list, list + span, tag_below);
  const dword count = count_entries(list, span);
  *shared = sorted_share_tags(list, count);
  return count;
}

// Puts the slots of [0, span) where the exchange sort would; free slots
// among them count as one value above every entry, since what happens to
// entries never depends on how the slots above them compare among
// themselves. Returns the number of entries and sets *shared when two of
// them now carry one tag.
dword arrange_exactly(s_Database_entry* list, dword span, bool* shared) {
  // One block for the values and exchange_origins' room, then (for lists
  // that cannot be packed) for the copy of the list: fresh memory costs
  // the system a clearing for each page touched.
  const std::size_t slots = std::size_t{span} + 1;
  const std::size_t values_units = (sizeof(dword) * slots + 7) / 8;
  const std::size_t copy_units = sizeof(s_Database_entry) * slots / 8;
  OrderArray<std::uint64_t> work(std::max(copy_units, values_units + exchange_room(span) / 8));
  if (!work) return arrange_stably(list, span, shared);
  dword* values = reinterpret_cast<dword*>(work.get());
  bool packable = false;
  const dword count = fill_values(list, span, values, &packable);
  void* room = work.get() + values_units;
  if (packable) {
    if (!exchange_origins_in_place(values, span, room)) return arrange_stably(list, span, shared);
    *shared = gather_packed(list, span, values, room);
    return count;
  }
  const OrderArray<dword> origin(slots);
  if (!origin || !exchange_origins(values, span, origin.get(), exchange_ways_fastest, room)) {
    return arrange_stably(list, span, shared);
  }
  *shared = gather_slots(list, span, count, origin.get(), reinterpret_cast<s_Database_entry*>(work.get()));
  return count;
}

}  // namespace

// Free slots differ only by tag, so ordering them is a matter of counting
// the two tags the store writes into them.
void order_free_slots(s_Database_entry* list, dword count) {
  if (std::is_sorted(list, list + count, tag_below)) return;
  dword resized = 0;
  for (dword i = 0; i < count; ++i) {
    const dword number = list[i].tag.number();
    if (number == DBTag::grown_number) {
      ++resized;
    } else if (number != DBTag::default_number) {
      std::sort(list, list + count, tag_below);
      return;
    }
  }
  for (dword i = 0; i < count; ++i) {
    list[i].tag.number(i < resized ? DBTag::grown_number : DBTag::default_number);
  }
}

void place_last_entry(s_Database_entry* list, dword count, bool shared) {
  s_Database_entry* last = list + count - 1;
  s_Database_entry* place = std::upper_bound(list, last, *last, tag_below);
  if (place == last) return;
  s_Database_entry carried = *last;
  if (!shared) {
    std::memmove(place + 1, place, sizeof(s_Database_entry) * static_cast<std::size_t>(last - place));
    *place = carried;
    return;
  }
  // Pass by pass from place on, the exchange sort swaps the slot with the
  // one it carried in the last slot only where that one is strictly below.
  for (s_Database_entry* slot = place; slot != last; ++slot) {
    if (slot == place || tag_below(carried, *slot)) std::swap(carried, *slot);
  }
  *last = carried;
}

void close_gap(s_Database_entry* list, dword index, dword count, dword size, bool shared) {
  s_Database_entry* freed = list + count - 1;
  if (!shared) {
    const s_Database_entry released = list[index];
    std::memmove(list + index, list + index + 1, sizeof(s_Database_entry) * (count - 1 - index));
    *freed = released;
  } else {
    // The freed slot's own pass: from the back, each entry strictly below
    // the one it carries changes places with it.
    s_Database_entry carried = list[index];
    for (s_Database_entry* slot = freed; slot != list + index; --slot) {
      if (tag_below(*slot, carried)) std::swap(carried, *slot);
    }
    list[index] = carried;
  }
  // Free slots differ only by tag: the freed one, carrying the default
  // tag, changes places with the last free slot whose tag is below it.
  s_Database_entry* above = std::lower_bound(freed + 1, list + size, *freed, tag_below);
  if (above != freed + 1) std::swap(*freed, *(above - 1));
}

void merge_runs(s_Database_entry* list, dword middle, dword count) {
  merge_in_place(list, list + middle, list + count);
}

bool sort_entries(s_Database_entry* list, dword size) {
  bool shared = false;
  const dword descent = first_descent(list, size, &shared);
  if (descent + 1 >= size) return shared;
  const dword span = entry_span(list, size);
  if (span <= descent) {
    // The entries lead the list in order already; only free slots are out
    // of place, and first_descent has seen every pair of entries.
    order_free_slots(list + span, size - span);
    return shared;
  }
  int runs = 1;
  shared = entries_share_tags(list, span, &runs);
  dword count = 0;
  if (shared || runs > 2) {
    // Unordered lists take the exact arrangement too: with distinct tags
    // it is the sorted order, and it is found as fast.
    bool sorted_shared = false;
    count = arrange_exactly(list, span, &sorted_shared);
    shared = shared || sorted_shared;
  } else {
    count = gather_entries(list, span);
    merge_two_runs(list, count);
  }
  order_free_slots(list + count, size - count);
  return shared;
}
