// The tables of two sides, walked in ascending order.
#include "tabdiff/compare.h"

#include <vector>

#include "tabdiff/messages.h"
#include "tabdiff/table_walk.h"

namespace {

// Goes through the table ids in ascending order and has each table found on either side compared,
// or merely counted when the sides are identical. find_ranges gives each side's slots per table
// and marks the tables in one array shared by both sides; only_table may narrow the choice to one.
// What the loop took is kept in compared, from which note_unused then finds the text tables that
// served no comparison. Each table's findings are reported between begin_table and end_table.
constexpr int nb_table_ids = 256;

// Each table's slots in a store, which keeps its entries in tag order and
// a side's entries under one source: a search per table, no pass.
void find_ranges(const s_side& side, s_range* ranges, bool* present) {
  // The header's table counts as present even without entries, so a table file with no records is
  // still reported.
  if (side.has_header) present[side.header_table] = true;
  if (side.db == nullptr) return;
  const Database& db = *side.db;
  dword* last_end = nullptr;
  for (int table = 0; table < DBTag::free_table; ++table) {
    dword first = db.search_table_entry(static_cast<byte>(table));
    // For a table without entries the search lands on a slot of another table, or on none.
    if (db.entry_table_tag(first) != table) continue;
    // The search may stop past the table's first entry (equal tags).
    while (first > 0 && db.entry_table_tag(first - 1) == table) --first;
    // Entries lie in table order, so a range ends where the next table found begins; until then it
    // runs to the store's end. With 25 entries, table 1 at slot 0 and table 4 at slot 10, table 1
    // is first {0, 25}, then {0, 10}, and table 4 stays {10, 25}.
    if (last_end != nullptr) *last_end = first;
    ranges[table] = {first, db.nb_entry()};
    last_end = &ranges[table].end;
    present[table] = true;
  }
}

// The one table compared, or -1 for all.
int only_table(const s_diff_options& options, const s_side& old_side, const s_side& new_side) {
  if (options.table >= 0) return options.table;
  // True when exactly one side is a table file and neither is empty. Without this limit each other
  // table of the archive would be compared with nothing.
  const bool mixed = (old_side.kind == e_side_kind::table_file) != (new_side.kind == e_side_kind::table_file) &&
                     old_side.kind != e_side_kind::empty && new_side.kind != e_side_kind::empty;
  if (!mixed) return -1;
  const s_side& table_file = old_side.kind == e_side_kind::table_file ? old_side : new_side;
  // Without a header the table file does not say which table it holds, so no limit is set.
  return table_file.has_header ? table_file.header_table : -1;
}

void note_unused(const s_diff_options& options, const layout_list& layouts, const bool* compared,
                 std::FILE* console) {
  if (options.git) return;
  for (const auto& layout : layouts) {
    if (!compared[layout->schema.tableID]) {
      say(console, msg::unused_text_table, layout->path, layout->schema.tableID);
    }
  }
}

}  // namespace

void compare_sides(const s_diff_options& options, const s_side& old_side, const s_side& new_side,
                   bool identical, const layout_list& layouts, DiffReport* report,
                   std::FILE* console) {
  std::vector<s_range> old_ranges(nb_table_ids);
  std::vector<s_range> new_ranges(nb_table_ids);
  bool present[nb_table_ids] = {};
  bool compared[nb_table_ids] = {};
  find_ranges(old_side, old_ranges.data(), present);
  // Identical sides need only the old one's ranges, as new_side may not be loaded.
  if (!identical) find_ranges(new_side, new_ranges.data(), present);
  RecordSource old_records(old_side.db.get(), old_side.name);
  RecordSource new_records(new_side.db.get(), new_side.name);
  TableWalk walk(&old_records, &new_records, report, console);
  const int only = only_table(options, old_side, new_side);
  for (int table = 0; table < nb_table_ids; ++table) {
    if (!present[table] || (only >= 0 && table != only)) continue;
    compared[table] = true;
    const byte id = static_cast<byte>(table);
    report->begin_table(id);
    if (identical) {
      report->equal(false, old_ranges[table].size());
    } else {
      walk.compare(id, old_ranges[table], new_ranges[table], find_layout(layouts, table));
    }
    report->end_table();
  }
  // The loop passes over a table that neither side has, so a wanted one would otherwise go
  // unmentioned.
  if (only >= 0 && !present[only] && !options.git) say(console, msg::table_missing, only);
  note_unused(options, layouts, compared, console);
}
