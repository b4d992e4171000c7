// Comparing one table of two stores record by record.
#ifndef TABTOOLS_TABDIFF_TABLE_WALK_H_
#define TABTOOLS_TABDIFF_TABLE_WALK_H_

#include <cstdio>
#include <vector>

#include "store/database.h"
#include "tabdiff/diff_report.h"
#include "tabdiff/text_tables.h"

// The slots [first, end) of one table in a store; empty for a side
// without the table.
struct s_range {
  dword first = 0;
  dword end = 0;
  dword size() const { return end - first; }
};

// One side's records, copied out of its store one at a time (a store
// hands out copies only); db may be nullptr for a side without records.
class RecordSource {
 public:
  RecordSource(const Database* db, const char* name) : p_db(db), p_name(name), p_data(largest_entry_length) {}
  s_record at(dword index) {
    const word length = p_db->entry_length(index);
    p_db->select(p_data.data(), index, length);
    return {p_data.data(), length};
  }
  word length(dword index) const { return p_db->entry_length(index); }
  word key(dword index) const { return p_db->get_tag(index).key(); }
  const char* name() const { return p_name; }

 private:
  const Database* p_db;
  const char* p_name;
  std::vector<byte> p_data;
};

// Walks the records of one table in both stores and reports each added,
// removed, changed, moved and equal one to report; notes about the files
// (shared tags, lengths other than the text table's) go to console.
class TableWalk {
 public:
  TableWalk(RecordSource* old_side, RecordSource* new_side, DiffReport* report, std::FILE* console)
      : p_old(old_side), p_new(new_side), p_report(report), p_console(console) {}

  // Compares the table's records at old_range and new_range. layout, when
  // given, names the fields; it is not used when the two files give the
  // table records of different lengths.
  void compare(byte table, s_range old_range, s_range new_range, const s_layout* layout);

 private:
  const s_layout* usable_layout(s_range old_range, s_range new_range, const s_layout* layout);
  bool dense(const RecordSource& side, s_range range) const;
  void walk_aligned(s_range old_range, s_range new_range);
  bool take_shift(s_range old_range, s_range new_range, dword* old_at, dword* new_at);
  bool run_matches(s_range old_range, s_range new_range, dword old_at, dword new_at);
  void report_shift(const s_shift& shift, s_range new_range);
  void walk_by_key(s_range old_range, s_range new_range);
  void note_shared(const RecordSource& side, word key, dword count);
  void note_length(const s_record& record, const RecordSource& side, bool* noted);
  void pair(dword old_index, dword new_index, const s_record_id& id);
  void report_change(dword old_index, dword new_index, const s_record_id& id);
  void add(dword new_index, const s_record_id& id);
  bool same(dword old_index, dword new_index);

  RecordSource* p_old;
  RecordSource* p_new;
  DiffReport* p_report;
  std::FILE* p_console;
  byte p_table = 0;
  const s_layout* p_layout = nullptr;
  bool p_noted_old = false;  // a record of another length than the layout's was said
  bool p_noted_new = false;
  std::vector<s_value_change> p_changes;
};

#endif  // TABTOOLS_TABDIFF_TABLE_WALK_H_
