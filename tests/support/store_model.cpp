// The store's rules done the long way, for the fuzz targets to compare with.
#include "tests/support/store_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/little_endian.h"
#include "tests/support/store_checks.h"

namespace {

// Data index 0 names the empty piece the constructor puts in p_kept; keep() returns 1 or more, so
// no stored entry shares it.
StoreModel::s_slot free_slot(dword number) { return {DBTag(number), 0}; }

bool number_below(const StoreModel::s_slot& a, const StoreModel::s_slot& b) {
  return a.tag.number() < b.tag.number();
}

}  // namespace

StoreModel::StoreModel(dword list_size)
    : p_slots(std::max<dword>(list_size, 16), free_slot(DBTag::default_number)), p_kept(1, s_kept{0, 0}) {}

// Bytes are only ever appended and found again by offset, since p_bytes may move as it grows. Even
// a piece of size 0 gets an index of its own.
dword StoreModel::keep(const byte* data, std::size_t size) {
  p_kept.push_back({p_bytes.size(), size});
  p_bytes.insert(p_bytes.end(), data, data + size);
  return static_cast<dword>(p_kept.size() - 1);
}

// Takes the first free slot, so callers make sure there is one. Growing once the list is full
// keeps a slot free: the 16th entry in 16 slots makes it 32.
DBTag StoreModel::append(DBTag tag, dword data) {
  p_slots[p_nb++] = {tag, data};
  sort();
  if (p_nb == p_slots.size()) grow();
  return tag;
}

DBTag StoreModel::insert(byte table, const byte* data, std::size_t size) {
  if (size == 0 || table == DBTag::free_table || p_nb >= p_slots.size()) return DBTag();
  const DBTag tag(table, p_default_source, search_free_key(table, p_default_source));
  // The key found can be taken when keys repeat: with keys 0, 0, 1 and the search landing on the
  // first 0, search_free_key gives 1. Testing before keep() means a refused insert stores no
  // bytes.
  if (found(tag)) return DBTag();
  return append(tag, keep(data, size));
}

void StoreModel::update(DBTag tag, const byte* data, std::size_t size) {
  // The new bytes get a new index, so slots that copy() made from this one keep the earlier bytes.
  // The tag stays the same, so no sort is needed.
  if (size > 0 && found(tag)) p_slots[search(tag)].data = keep(data, size);
}

bool StoreModel::remove(dword index) {
  if (index >= p_nb) return false;
  // The freed slot's tag sorts behind the entries, so the sort closes the gap: entries A, B, C
  // without B become A, C, free.
  p_slots[index] = free_slot(DBTag::default_number);
  sort();
  --p_nb;
  return true;
}

bool StoreModel::remove(DBTag tag) { return found(tag) && remove(search(tag)); }

void StoreModel::release(s_slot* slot) {
  *slot = free_slot(DBTag::default_number);
  --p_nb;
}

void StoreModel::remove_table(byte table) {
  // Sorting waits until the loop is over, as it would move slots under the iteration. Asking
  // used() first keeps free slots, whose tags carry a table and source too, from lowering p_nb
  // again.
  for (s_slot& slot : p_slots) {
    if (slot.used() && slot.tag.table() == table) release(&slot);
  }
  sort();
}

void StoreModel::remove_source(byte source) {
  for (s_slot& slot : p_slots) {
    if (slot.used() && slot.tag.source() == source) release(&slot);
  }
  sort();
}

DBTag StoreModel::copy(DBTag src, byte dest_source) {
  if (p_nb >= p_slots.size() || !found(src)) return DBTag();
  const DBTag tag(src.table(), dest_source, search_free_key(src.table(), dest_source));
  if (found(tag)) return DBTag();
  // The copy shares the data index of src, so no bytes are duplicated. The index is read before
  // append() rearranges the slots.
  return append(tag, p_slots[search(src)].data);
}

bool StoreModel::tags_repeat() const {
  p_numbers.clear();
  p_numbers.reserve(p_slots.size());
  for (const s_slot& slot : p_slots) {
    if (slot.used()) p_numbers.push_back(slot.tag.number());
  }
  // Sorting brings equal numbers side by side, where adjacent_find sees them. Free slots are left
  // out because they share tags by design.
  sort_by_number(p_numbers.data(), p_numbers.size(), [](dword number) { return number; });
  return std::adjacent_find(p_numbers.begin(), p_numbers.end()) != p_numbers.end();
}

void StoreModel::sort() {
  // The exchange sort leaves a sorted list as it is.
  if (std::is_sorted(p_slots.begin(), p_slots.end(), number_below)) return;
  // Without equal tags the sorted order is the only one (free slots of one
  // tag cannot be told apart), so any sort gives the same arrangement.
  if (!tags_repeat()) {
    sort_by_number(p_slots.data(), p_slots.size(), [](const s_slot& s) { return s.tag.number(); });
    return;
  }
  // Entries with equal tags can hold different data, and which of them ends up first depends on
  // the swaps made, so the exchange order has to be followed here.
  skipping_exchange_sort(p_slots.data(), p_slots.size(), [](const s_slot& s) { return s.tag.number(); });
}

// Leaves the new slots behind the old ones without sorting, so callers that still have free slots
// of another tag must sort afterwards.
void StoreModel::grow() { p_slots.resize(p_slots.size() * 2, free_slot(DBTag::grown_number)); }

void StoreModel::resize() {
  grow();
  // Free slots of one tag cannot be told apart: any sort will do.
  std::sort(p_slots.begin() + p_nb, p_slots.end(), number_below);
}

// Returns the last slot probed, also when the tag is absent; that slot then lies directly below or
// above the place where the tag would go. Among equal tags it may be any one of them.
dword StoreModel::search(DBTag tag) const {
  long long low = 0;
  // Signed, because high falls to -1 for a tag below every slot: in 16 slots the probes are 7, 3,
  // 1, 0, and 0 is returned.
  long long high = static_cast<long long>(p_slots.size()) - 1;
  long long mid = 0;
  while (low <= high) {
    mid = (low + high) / 2;
    const dword probe = p_slots[static_cast<std::size_t>(mid)].tag.number();
    if (tag.number() < probe) {
      high = mid - 1;
    } else if (tag.number() == probe) {
      break;
    } else {
      low = mid + 1;
    }
  }
  return static_cast<dword>(mid);
}

bool StoreModel::found(DBTag tag) const {
  const dword p = search(tag);
  // The bound keeps a free slot's tag from counting as found, and the comparison rejects the mere
  // neighbour that search() gives for an absent tag.
  return p < p_nb && p_slots[p].tag == tag;
}

word StoreModel::search_free_key(byte table, byte source) const {
  dword p = search(DBTag(table, source, 0));
  if (p_slots[p].tag.key() != 0 || p_slots[p].tag.table() != table) return 0;
  // Slot and key advance together until they disagree: with keys 0, 1, 3 in the group, k is 2 when
  // the slot shows 3, so 2 is returned.
  word k = 0;
  for (;;) {
    ++p;
    ++k;
    if (p >= p_slots.size()) return k;
    if (p_slots[p].tag.key() != k || p_slots[p].tag.table() != table) return k;
  }
}

word StoreModel::search_last_free_key(byte table, byte source) const {
  bool met = false;
  word highest = 0;
  for (dword i = 0; i < p_nb; ++i) {
    const DBTag tag = p_slots[i].tag;
    if (tag.table() != table || tag.source() != source) continue;
    highest = met ? std::max(highest, tag.key()) : tag.key();
    met = true;
  }
  // One above the highest key, ignoring gaps: keys 0, 1, 7 give 8. Key 65535 wraps to 0, the same
  // answer as for an empty group, which load_table() has to tell apart.
  return met ? static_cast<word>(highest + 1) : 0;
}

byte StoreModel::entry_table_tag(dword index) const {
  return index < p_nb ? p_slots[index].tag.table() : DBTag::free_table;
}

dword StoreModel::search_table_entry(byte table) const {
  dword p = search(DBTag(table, 0, 0));
  // An absent tag may leave p on the last slot below the table, so one step up reaches its first
  // entry. For a table below 255 without entries, the result is a slot of another table or past
  // the entries.
  if (entry_table_tag(p) != table) ++p;
  return p;
}

std::string StoreModel::listing() const {
  std::string out = "Entry | Table | Source | Key   | Data Length\n";
  // Room for the lines of all but the widest indexes and lengths at once.
  out.reserve(out.size() + std::size_t{p_nb} * 40);
  for (dword i = 0; i < p_nb; ++i) {
    const s_slot& slot = p_slots[i];
    char line[96];
    std::snprintf(line, sizeof line, " %4u |   %3u |    %3u | %5u | %4u\n", static_cast<unsigned>(i),
                  unsigned{slot.tag.table()}, unsigned{slot.tag.source()}, unsigned{slot.tag.key()},
                  static_cast<unsigned>(p_kept[slot.data].size));
    out += line;
  }
  return out;
}

// Leaves more than count slots free, so one remains after count entries: with 10 entries in 16
// slots, a count of 5 fits but 6 doubles the list. It does not sort.
void StoreModel::reserve(dword count) {
  while (p_slots.size() - p_nb <= count) grow();
}

e_file_result StoreModel::load_archive(const byte* bytes, std::size_t size, byte source) {
  if (size < dba_header_size) return e_file_result::damaged;
  const dword announced = get_u32(bytes);
  // Growth is bounded by the entries the file can hold, not by its count.
  const std::size_t room = (size - dba_header_size) / dba_entry_size;
  reserve(static_cast<dword>(std::min<std::size_t>(room, announced)));
  std::size_t at = dba_header_size;
  // Counts the entries read whole, skipped ones included, so that it can be held against the
  // announced count.
  dword whole = 0;
  bool skipped = false;
  for (; whole < announced && size - at >= dba_entry_size; ++whole) {
    const byte table = bytes[at];
    const word key = get_u16(bytes + at + 2);
    const word length = get_u16(bytes + at + 4);
    // Subtracting from size keeps at from passing the end, so size - at cannot wrap. Entries
    // before a cut one stay loaded.
    if (size - at - dba_entry_size < length) break;
    const byte* data = bytes + at + dba_entry_size;
    at += dba_entry_size + length;
    if (table == DBTag::free_table) {
      skipped = true;
      continue;
    }
    if (p_nb + 1 >= p_slots.size()) reserve(1);
    // The source comes from the caller, and a tag already present is added again, which is how
    // equal tags enter the list.
    p_slots[p_nb++] = {DBTag(table, source, key), keep(data, length)};
  }
  // One sort after all entries are in, also for a damaged archive; with equal tags the arrangement
  // depends on the order they were appended in.
  sort();
  // Three entries announced but two whole ones present gives damaged with both loaded. Bytes after
  // the last announced entry are not looked at.
  return whole == announced && !skipped ? e_file_result::ok : e_file_result::damaged;
}

e_file_result StoreModel::load_table(const byte* bytes, std::size_t size) {
  if (size < dbt_header_size) return e_file_result::damaged;
  const word length = get_u16(bytes);
  const byte table = bytes[2];
  if (length == 0 || table == DBTag::free_table) return e_file_result::damaged;
  const word first = search_last_free_key(table, 0);
  // A group that already ends at key 65535 takes no more records.
  const bool full = first == 0 && found(DBTag(table, 0, 65535));
  // Keys left up to 65535: a first key of 65530 leaves room for 6 records.
  dword room = full ? 0 : 65536 - dword{first};
  e_file_result result = e_file_result::ok;
  std::size_t at = dbt_header_size;
  for (dword key = first; at < size; ++key, --room) {
    // A short tail is tested first, so it is reported as damaged even when the keys have run out
    // too. With length 10 and 25 bytes of records, two are loaded and the last 5 bytes give
    // damaged.
    if (size - at < length || room == 0) {
      result = size - at < length ? e_file_result::damaged : e_file_result::too_many_records;
      break;
    }
    // Grows before the last free slot would be taken: with 15 entries in 16 slots the list doubles
    // first.
    if (p_nb + 1 >= p_slots.size()) reserve(1);
    p_slots[p_nb++] = {DBTag(table, 0, static_cast<word>(key)), keep(bytes + at, length)};
    at += length;
  }
  sort();
  return result;
}

std::vector<byte> StoreModel::archive(byte source) const {
  std::vector<byte> out(dba_header_size, 0);
  dword count = 0;
  for (dword i = 0; i < p_nb; ++i) {
    const s_slot& slot = p_slots[i];
    if (slot.tag.source() != source) continue;
    ++count;
    const s_bytes data = this->data(i);
    append_archive_entry(&out, slot.tag.table(), slot.tag.key(), data.data, static_cast<word>(data.size));
  }
  // The count is known only after the walk, so it goes into the header bytes reserved at the
  // start. A source without entries gives a header alone.
  put_u32(out.data(), count);
  return out;
}

namespace {

std::string count_difference(const Database& db, const StoreModel& model) {
  if (db.nb_entry() != model.nb_entry()) {
    return "nb_entry() is " + std::to_string(db.nb_entry()) + ", expected " +
           std::to_string(model.nb_entry());
  }
  if (db.list_size() != model.slots().size()) {
    return "list size is " + std::to_string(db.list_size()) + ", expected " +
           std::to_string(model.slots().size());
  }
  return check_list(db);
}

bool same_slot(const StoreModel::s_slot& a, const StoreModel::s_slot& b) {
  // Comparing indexes is enough because kept bytes never change in place. An update with identical
  // bytes still counts as a change.
  return a.tag == b.tag && a.data == b.data;
}

}  // namespace

std::string compare_store(const Database& db, const StoreModel& model) {
  // Sizes are compared first, since check_slots() uses the database's slot numbers to index the
  // model's slots.
  const std::string fault = count_difference(db, model);
  return fault.empty() ? check_slots(db, &model, 0, db.list_size()) : fault;
}

// Slots present at the start do not count as changed; their bytes are compared when the moving
// window in check() reaches them or a change touches them.
StepComparison::StepComparison(const StoreModel& model) : p_model(model), p_before(model.slots()) {}

namespace {

// Slots are compared as bytes, a block at a time: most of a list is as the
// last step left it.
static_assert(sizeof(StoreModel::s_slot) == 8, "a slot has no padding bytes");
constexpr std::size_t compared_block = 32;

// The first of count slots of a and b that differs, or count.
std::size_t first_difference(const StoreModel::s_slot* a, const StoreModel::s_slot* b, std::size_t count) {
  std::size_t i = 0;
  // Equal blocks of 32 slots, 256 bytes, are skipped whole; the loop below then finds the exact
  // slot in the first unequal block or the short tail.
  while (count - i >= compared_block && std::memcmp(a + i, b + i, compared_block * sizeof *a) == 0) {
    i += compared_block;
  }
  while (i < count && same_slot(a[i], b[i])) ++i;
  return i;
}

// One past the last of count slots of a and b that differs, or 0.
std::size_t last_difference(const StoreModel::s_slot* a, const StoreModel::s_slot* b, std::size_t count) {
  std::size_t end = count;
  while (end >= compared_block &&
         std::memcmp(a + end - compared_block, b + end - compared_block, compared_block * sizeof *a) == 0) {
    end -= compared_block;
  }
  while (end > 0 && same_slot(a[end - 1], b[end - 1])) --end;
  return end;
}

}  // namespace

// Gives the half-open range [first, last), empty when nothing differs. Inserting at slot 3 among
// 10 entries shifts the rest up by one, giving 3 and 11.
void StepComparison::changed(dword* first, dword* last) const {
  const std::vector<StoreModel::s_slot>& now = p_model.slots();
  const std::size_t common = std::min(now.size(), p_before.size());
  const std::size_t low = first_difference(now.data(), p_before.data(), common);
  // Slots the list grew by are all new.
  const std::size_t high = now.size() != p_before.size() ? now.size()
                         : low == common ? low
                                         : last_difference(now.data(), p_before.data(), common);
  *first = static_cast<dword>(low);
  *last = static_cast<dword>(high);
}

// Tags and lengths are compared for every slot at each step, but bytes only where the model
// changed and in a window that moves through the list over successive calls.
std::string StepComparison::check(const Database& db) {
  std::string fault = count_difference(db, p_model);
  if (fault.empty()) fault = check_tags(db, p_model);
  if (!fault.empty()) return fault;
  const dword size = db.list_size();
  dword first = 0;
  dword last = 0;
  changed(&first, &last);
  if (first < last) {
    // One slot more on either side: a shift one too far or one too short
    // shows there.
    fault = check_slots(db, &p_model, first > 0 ? first - 1 : 0, std::min(last + 1, size));
    // Copying just the changed range makes p_before equal the model again, as every slot outside
    // it already matched.
    p_before.resize(size);
    std::copy(p_model.slots().begin() + first, p_model.slots().begin() + last, p_before.begin() + first);
  }
  if (!fault.empty()) return fault;
  // The window starts on the slot its last walk ended on, so that the
  // order is seen between every two slots.
  if (p_window >= size) p_window = 0;
  const dword end = std::min(p_window + window_size, size);
  fault = check_slots(db, &p_model, p_window, end);
  // Stepping back one slot overlaps the walks: a window_size of 8 would cover slots 0 to 7, then 7
  // to 14. A size of 1 would never advance.
  p_window = end == size ? 0 : end - 1;
  return fault;
}
