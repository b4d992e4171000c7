// What the comparison finds, said as text lines or JSON objects, and counted.
#ifndef TABTOOLS_TABDIFF_DIFF_REPORT_H_
#define TABTOOLS_TABDIFF_DIFF_REPORT_H_

#include <string>
#include <vector>

#include "store/types.h"
#include "tabdiff/command_line.h"
#include "tabdiff/diff_output.h"
#include "tabdiff/record_diff.h"

// A record as reported: its table and OLD's key (NEW's for an added one),
// NEW's key where a shift moved it, and its place among the entries of one
// file that share its tag (0 when none does).
struct s_record_id {
  byte table;
  word key;
  word new_key;
  dword entry;
};

struct s_counts {
  dword added = 0;
  dword removed = 0;
  dword changed = 0;
  dword moved = 0;  // equal, but under another key
  dword equal = 0;
  void add(const s_counts& other);
};

// count records at OLD's keys first..first + count - 1 removed (or at NEW's
// keys, added), and OLD's keys moved_first..moved_last moved by count.
struct s_shift {
  byte table;
  bool removed;
  word first;
  word count;
  word moved_first;
  word moved_last;
};

// Reports in the order the walk finds things: per table from begin_table
// to end_table, then finish with the summary. With --quiet nothing is
// written, with --summary only the counts.
class DiffReport {
 public:
  DiffReport(const s_diff_options& options, DiffOutput* out) : p_options(options), p_out(out) {}

  // Whether records and their changes are said one by one: the walk need
  // not describe them otherwise.
  bool details() const { return !p_options.quiet && !p_options.summary; }
  void header(const char* old_name, const char* new_name);
  void begin_table(byte table);
  void lengths_differ(byte table, word old_length, word new_length);
  // values: the added records' descriptions, for a shift of added records.
  void shift(const s_shift& shift, const std::vector<std::vector<s_value_change>>& values);
  void added(const s_record_id& id, const std::vector<s_value_change>& values);
  void removed(const s_record_id& id);
  void changed(const s_record_id& id, const std::vector<s_value_change>& changes);
  void equal(bool moved, dword count = 1) { (moved ? p_table.moved : p_table.equal) += count; }
  void end_table();
  void finish();
  // Whether some record was added, removed or changed.
  bool differ() const { return p_total.added + p_total.removed + p_total.changed > 0; }
  const s_counts& total() const { return p_total; }

 private:
  bool jsonl() const { return p_options.format == e_diff_format::jsonl; }
  void put_id(const s_record_id& id);
  void put_json_id(const char* op, const s_record_id& id);
  void put_json_shift(const s_shift& shift, const std::vector<std::vector<s_value_change>>& values);
  void put_values(const std::vector<s_value_change>& values);
  void put_json_values(const std::vector<s_value_change>& values);
  void put_counts(const s_counts& counts);
  void put_json_counts(const s_counts& counts);
  void put(const std::string& text) { *p_out->text() += text; }
  void put(const char* text) { *p_out->text() += text; }
  void put_number(long long value) { *p_out->text() += std::to_string(value); }
  void end_line() {
    *p_out->text() += '\n';
    p_out->settle();
  }

  const s_diff_options& p_options;
  DiffOutput* p_out;
  byte p_table_id = 0;
  s_counts p_table;
  s_counts p_total;
  dword p_nb_table = 0;
};

#endif  // TABTOOLS_TABDIFF_DIFF_REPORT_H_
