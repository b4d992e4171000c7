// Comparing one table of two stores record by record.
//
// Method: records are matched by key. Where both files key the table 0, 1,
// 2, ... with no gap and no tag shared, a record removed or inserted
// inside the table renumbers every later key, and a match by key would
// call each of them changed. So the walk keeps an offset between OLD's
// position and NEW's: at the first pair that differs it asks whether
// skipping s records (1 to max_shift) on one side makes the next
// window_records pairs equal, while the pairs without the skip are not all
// equal. If so, those s records were removed (skipped in OLD) or added
// (skipped in NEW), the offset changes by s, and the shift is reported
// once; the walk then goes on pairing OLD's key k with NEW's key k - offset
// and reports only the records that still differ. Each test looks at most
// at max_shift * 2 * window_records pairs and stops at the first unequal
// one, so a table with changes and no shifts costs about one more pair
// compare per changed record.
//
// Example: OLD A B C D, NEW A C D X. At key 1, B != C; skipping one in
// OLD pairs C-C and D-D, while the pairs without the skip (C-D, D-X)
// differ: "record at key 1 removed, keys 2..3 moved down by 1". Then C and
// D are equal under their new keys (moved), and X is added at key 3.
#include "tabdiff/table_walk.h"

#include <cstring>

#include "tabdiff/messages.h"

namespace {

constexpr dword max_shift = 8;
constexpr dword window_records = 4;
constexpr dword no_key = nb_keys_per_table;  // past every key

}  // namespace

void TableWalk::compare(byte table, s_range old_range, s_range new_range, const s_layout* layout) {
  p_table = table;
  p_layout = usable_layout(old_range, new_range, layout);
  if (dense(*p_old, old_range) && dense(*p_new, new_range)) {
    walk_aligned(old_range, new_range);
  } else {
    walk_by_key(old_range, new_range);
  }
}

namespace {

// The length every record of the range has, or -1 for none or several.
long uniform_length(const RecordSource& side, s_range range) {
  if (range.size() == 0) return -1;
  const word length = side.length(range.first);
  for (dword i = range.first + 1; i < range.end; ++i) {
    if (side.length(i) != length) return -1;
  }
  return length;
}

}  // namespace

// A table whose records changed length as a whole is said to have done so
// once, and its records are compared as bytes. Only first records of
// different lengths can start such a table, so the common case costs no
// pass over the records.
const s_layout* TableWalk::usable_layout(s_range old_range, s_range new_range,
                                         const s_layout* layout) {
  p_noted_old = false;
  p_noted_new = false;
  if (old_range.size() == 0 || new_range.size() == 0 ||
      p_old->length(old_range.first) == p_new->length(new_range.first)) {
    return layout;
  }
  const long old_length = uniform_length(*p_old, old_range);
  const long new_length = uniform_length(*p_new, new_range);
  if (old_length < 0 || new_length < 0) return layout;
  p_report->lengths_differ(p_table, static_cast<word>(old_length), static_cast<word>(new_length));
  return nullptr;
}

// Records of another length than the text table's are shown as bytes, and
// said so once per table and file.
void TableWalk::note_length(const s_record& record, const RecordSource& side, bool* noted) {
  if (p_layout == nullptr || decodes(p_layout, record) || *noted) return;
  *noted = true;
  say(p_console, msg::other_length, p_layout->path, p_table, p_layout->schema.entry_size, side.name());
}

bool TableWalk::dense(const RecordSource& side, s_range range) const {
  for (dword i = range.first; i < range.end; ++i) {
    if (side.key(i) != i - range.first) return false;
  }
  return true;
}

bool TableWalk::same(dword old_index, dword new_index) {
  if (p_old->length(old_index) != p_new->length(new_index)) return false;
  const s_record a = p_old->at(old_index);
  const s_record b = p_new->at(new_index);
  return a.length == b.length && std::memcmp(a.data, b.data, a.length) == 0;
}

void TableWalk::walk_aligned(s_range old_range, s_range new_range) {
  dword old_at = 0;
  dword new_at = 0;
  while (old_at < old_range.size() && new_at < new_range.size()) {
    const bool equal = same(old_range.first + old_at, new_range.first + new_at);
    if (equal) {
      p_report->equal(old_at != new_at);
    } else if (take_shift(old_range, new_range, &old_at, &new_at)) {
      continue;
    } else {
      const s_record_id id{p_table, static_cast<word>(old_at), static_cast<word>(new_at), 0};
      report_change(old_range.first + old_at, new_range.first + new_at, id);
    }
    ++old_at;
    ++new_at;
  }
  for (; old_at < old_range.size(); ++old_at) {
    p_report->removed({p_table, static_cast<word>(old_at), static_cast<word>(old_at), 0});
  }
  for (; new_at < new_range.size(); ++new_at) {
    add(new_range.first + new_at, {p_table, static_cast<word>(new_at), static_cast<word>(new_at), 0});
  }
}

// Whether the next window of pairs from (old_at, new_at) on are all equal;
// false when either side has no record left there.
bool TableWalk::run_matches(s_range old_range, s_range new_range, dword old_at, dword new_at) {
  if (old_at >= old_range.size() || new_at >= new_range.size()) return false;
  dword want = window_records;
  if (old_range.size() - old_at < want) want = old_range.size() - old_at;
  if (new_range.size() - new_at < want) want = new_range.size() - new_at;
  for (dword j = 0; j < want; ++j) {
    if (!same(old_range.first + old_at + j, new_range.first + new_at + j)) return false;
  }
  return true;
}

bool TableWalk::take_shift(s_range old_range, s_range new_range, dword* old_at, dword* new_at) {
  if (run_matches(old_range, new_range, *old_at + 1, *new_at + 1)) return false;
  for (dword s = 1; s <= max_shift; ++s) {
    const bool removed = run_matches(old_range, new_range, *old_at + s, *new_at);
    if (!removed && !run_matches(old_range, new_range, *old_at, *new_at + s)) continue;
    const dword first = removed ? *old_at : *new_at;
    const dword moved_first = removed ? *old_at + s : *old_at;
    report_shift({p_table, removed, static_cast<word>(first), static_cast<word>(s),
                  static_cast<word>(moved_first), static_cast<word>(old_range.size() - 1)},
                 new_range);
    *(removed ? old_at : new_at) += s;
    return true;
  }
  return false;
}

void TableWalk::report_shift(const s_shift& shift, s_range new_range) {
  std::vector<std::vector<s_value_change>> values;
  if (!shift.removed && p_report->details()) {
    for (dword i = 0; i < shift.count; ++i) {
      values.emplace_back();
      describe_record(p_layout, p_new->at(new_range.first + shift.first + i), &values.back());
    }
  }
  p_report->shift(shift, values);
}

// Keys in order; the entries of one file that share a tag are paired with
// the other file's in their order.
void TableWalk::walk_by_key(s_range old_range, s_range new_range) {
  dword i = old_range.first;
  dword j = new_range.first;
  while (i < old_range.end || j < new_range.end) {
    const dword old_key = i < old_range.end ? p_old->key(i) : no_key;
    const dword new_key = j < new_range.end ? p_new->key(j) : no_key;
    const word key = static_cast<word>(old_key < new_key ? old_key : new_key);
    dword nb_old = 0;
    dword nb_new = 0;
    while (old_key == key && i + nb_old < old_range.end && p_old->key(i + nb_old) == key) ++nb_old;
    while (new_key == key && j + nb_new < new_range.end && p_new->key(j + nb_new) == key) ++nb_new;
    note_shared(*p_old, key, nb_old);
    note_shared(*p_new, key, nb_new);
    const bool shared = nb_old > 1 || nb_new > 1;
    for (dword e = 0; e < nb_old || e < nb_new; ++e) {
      const s_record_id id{p_table, key, key, shared ? e + 1 : 0};
      if (e < nb_old && e < nb_new) pair(i + e, j + e, id);
      else if (e < nb_old) p_report->removed(id);
      else add(j + e, id);
    }
    i += nb_old;
    j += nb_new;
  }
}

void TableWalk::note_shared(const RecordSource& side, word key, dword count) {
  if (count > 1) say(p_console, msg::shared_tag, side.name(), p_table, key, count);
}

void TableWalk::pair(dword old_index, dword new_index, const s_record_id& id) {
  if (same(old_index, new_index)) {
    p_report->equal(id.key != id.new_key);
  } else {
    report_change(old_index, new_index, id);
  }
}

void TableWalk::report_change(dword old_index, dword new_index, const s_record_id& id) {
  p_changes.clear();
  if (p_report->details()) {
    const s_record old_record = p_old->at(old_index);
    const s_record new_record = p_new->at(new_index);
    note_length(old_record, *p_old, &p_noted_old);
    note_length(new_record, *p_new, &p_noted_new);
    compare_records(p_layout, old_record, new_record, &p_changes);
  }
  p_report->changed(id, p_changes);
}

void TableWalk::add(dword new_index, const s_record_id& id) {
  p_changes.clear();
  if (p_report->details()) {
    const s_record record = p_new->at(new_index);
    note_length(record, *p_new, &p_noted_new);
    describe_record(p_layout, record, &p_changes);
  }
  p_report->added(id, p_changes);
}
