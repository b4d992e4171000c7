// Text lines and JSON objects for what the comparison finds.
#include "tabdiff/diff_report.h"

#include "tabdiff/value_json.h"

namespace {

// Turns each finding into a text line or into JSON objects, one to a line, and counts it. The
// calls from begin_table to end_table add to p_table; end_table adds that to p_total, which finish
// prints and differ reads, so both need the last table ended. Records are counted before the check
// for details, so the totals hold with --quiet and --summary too. The put helpers append to
// DiffOutput's text, and end_line lets it write once a line is complete.
std::string json_name(const std::string& name) {
  std::string text;
  append_bytes_json(name.data(), name.size(), &text);
  return text;
}

std::string key_range(word first, word last) {
  std::string text = std::to_string(first);
  if (last != first) text += ".." + std::to_string(last);
  return text;
}

}  // namespace

void s_counts::add(const s_counts& other) {
  added += other.added;
  removed += other.removed;
  changed += other.changed;
  moved += other.moved;
  equal += other.equal;
}

void DiffReport::header(const char* old_name, const char* new_name) {
  // Only the text format has this line; in JSON nothing stands for it.
  if (!details() || jsonl()) return;
  put("diff --tabdiff a/");
  put(old_name);
  put(" b/");
  put(new_name);
  end_line();
}

void DiffReport::begin_table(byte table) {
  p_table_id = table;
  // Starts the counts afresh, or the last table's would be added to the total again.
  p_table = s_counts();
  ++p_nb_table;
}

// Changes no count: differing lengths alone do not make differ true.
void DiffReport::lengths_differ(byte table, word old_length, word new_length) {
  if (!details()) return;
  if (jsonl()) {
    put("{\"op\":\"length\",\"table\":");
    put_number(table);
    put(",\"old\":");
    put_number(old_length);
    put(",\"new\":");
    put_number(new_length);
    put("}");
  } else {
    put("table " + std::to_string(table) + ": records are " + std::to_string(old_length) +
        " bytes in OLD, " + std::to_string(new_length) + " in NEW");
  }
  end_line();
}

// Counts only the records added or removed; those that moved are counted through equal.
void DiffReport::shift(const s_shift& shift, const std::vector<std::vector<s_value_change>>& values) {
  (shift.removed ? p_table.removed : p_table.added) += shift.count;
  if (!details()) return;
  if (jsonl()) {
    put_json_shift(shift, values);
    return;
  }
  // The last key is included: 3 records from key 5 end at 5 + 3 - 1 = 7. A count of 0 would give a
  // key before first.
  const word last = static_cast<word>(shift.first + shift.count - 1);
  put("table " + std::to_string(shift.table) + ": " +
      (shift.count > 1 ? "records at keys " : "record at key ") + key_range(shift.first, last) +
      (shift.removed ? " removed" : " added"));
  for (std::size_t i = 0; i < values.size(); ++i) {
    put(i == 0 ? " " : ", ");
    put_values(values[i]);
  }
  // Removing keys 5 and 6 of table 4 before keys 7 to 20 reads "table 4: records at keys 5..6
  // removed, keys 7..20 moved down by 2". The std::string is needed because two plain literals
  // cannot be joined with +.
  put(std::string(shift.moved_first == shift.moved_last ? ", key " : ", keys ") +
      key_range(shift.moved_first, shift.moved_last) + " moved " + (shift.removed ? "down" : "up") +
      " by " + std::to_string(shift.count));
  end_line();
}

// The shift, then each record it removed or added.
void DiffReport::put_json_shift(const s_shift& shift,
                                const std::vector<std::vector<s_value_change>>& values) {
  // The sign of "by" gives the direction: -2 when two records were removed and the later keys
  // fell, 2 when two were added.
  put("{\"op\":\"shift\",\"table\":" + std::to_string(shift.table) + ",\"first\":" +
      std::to_string(shift.moved_first) + ",\"last\":" + std::to_string(shift.moved_last) +
      ",\"by\":" + (shift.removed ? "-" : "") + std::to_string(shift.count) + "}");
  end_line();
  for (word i = 0; i < shift.count; ++i) {
    const word key = static_cast<word>(shift.first + i);
    // Passing key as both keys and 0 as the entry keeps "new_key" and "entry" out of the object.
    put_json_id(shift.removed ? "remove" : "add", {shift.table, key, key, 0});
    // values is indexed by record, so a shift of added records needs one description for each of
    // its count.
    if (!shift.removed) put_json_values(values[i]);
    put("}");
    end_line();
  }
}

void DiffReport::added(const s_record_id& id, const std::vector<s_value_change>& values) {
  ++p_table.added;
  if (!details()) return;
  if (jsonl()) {
    put_json_id("add", id);
    put_json_values(values);
    put("}");
  } else {
    put_id(id);
    put(": added ");
    put_values(values);
  }
  end_line();
}

void DiffReport::removed(const s_record_id& id) {
  ++p_table.removed;
  if (!details()) return;
  if (jsonl()) {
    put_json_id("remove", id);
    put("}");
  } else {
    put_id(id);
    put(": removed");
  }
  end_line();
}

// Counts the record once however many fields changed. Text names all the fields on one line, while
// JSON writes one object per field, each with the record's id so that it can be read alone.
void DiffReport::changed(const s_record_id& id, const std::vector<s_value_change>& changes) {
  ++p_table.changed;
  if (!details()) return;
  if (!jsonl()) {
    put_id(id);
    for (std::size_t i = 0; i < changes.size(); ++i) {
      put(i == 0 ? ": " : ", ");
      put(changes[i].field + " " + changes[i].old_value + " -> " + changes[i].new_value);
    }
    end_line();
    return;
  }
  for (const s_value_change& change : changes) {
    put_json_id("change", id);
    // Only the field's name is encoded here. The values go in as they are, so they must already be
    // valid JSON.
    put(",\"field\":" + json_name(change.field) + ",\"old\":" + change.old_value +
        ",\"new\":" + change.new_value + "}");
    end_line();
  }
}

void DiffReport::end_table() {
  // Comes before the return, since differ needs the total even when nothing is printed.
  p_total.add(p_table);
  if (p_options.quiet || !p_options.summary) return;
  if (jsonl()) {
    put("{\"op\":\"table\",\"table\":");
    put_number(p_table_id);
    put_json_counts(p_table);
  } else {
    put("table ");
    put_number(p_table_id);
    put(": ");
    put_counts(p_table);
  }
  end_line();
}

void DiffReport::finish() {
  // Unlike end_table this does not ask for --summary, so the totals also close a detailed report.
  if (p_options.quiet) return;
  if (jsonl()) {
    // Leaves the object open; put_json_counts begins with a comma and closes it.
    put("{\"op\":\"summary\",\"tables\":");
    put_number(p_nb_table);
    put_json_counts(p_total);
  } else {
    put_number(p_nb_table);
    put(p_nb_table == 1 ? " table compared: " : " tables compared: ");
    put_counts(p_total);
  }
  end_line();
}

// "table 4 key 2", " entry 2" for a shared tag, " (key 1 in NEW)" after a shift.
void DiffReport::put_id(const s_record_id& id) {
  put("table " + std::to_string(id.table) + " key " + std::to_string(id.key));
  if (id.entry != 0) put(" entry " + std::to_string(id.entry));
  // The keys differ only where a shift moved the record: OLD's key 7 found at 5 reads "table 4 key
  // 7 (key 5 in NEW)".
  if (id.new_key != id.key) put(" (key " + std::to_string(id.new_key) + " in NEW)");
}

// The object's start, left open for the members that follow.
void DiffReport::put_json_id(const char* op, const s_record_id& id) {
  put(std::string("{\"op\":\"") + op + "\",\"table\":" + std::to_string(id.table) +
      ",\"key\":" + std::to_string(id.key));
  if (id.entry != 0) put(",\"entry\":" + std::to_string(id.entry));
  if (id.new_key != id.key) put(",\"new_key\":" + std::to_string(id.new_key));
}

// Describes a whole record, whose values stand in old_value even when the record is an added one;
// new_value is not looked at.
void DiffReport::put_values(const std::vector<s_value_change>& values) {
  put("(");
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) put(", ");
    put(values[i].field + " " + values[i].old_value);
  }
  put(")");
}

// Continues the object put_json_id began, hence the leading comma. The brace at the end closes
// "values" alone, and the caller closes the object.
void DiffReport::put_json_values(const std::vector<s_value_change>& values) {
  put(",\"values\":{");
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) put(",");
    put(json_name(values[i].field) + ":" + values[i].old_value);
  }
  put("}");
}

void DiffReport::put_counts(const s_counts& counts) {
  put(std::to_string(counts.added) + " added, " + std::to_string(counts.removed) + " removed, " +
      std::to_string(counts.changed) + " changed, " + std::to_string(counts.moved) + " moved, " +
      std::to_string(counts.equal) + " equal");
}

void DiffReport::put_json_counts(const s_counts& counts) {
  put(",\"added\":" + std::to_string(counts.added) + ",\"removed\":" +
      std::to_string(counts.removed) + ",\"changed\":" + std::to_string(counts.changed) +
      ",\"moved\":" + std::to_string(counts.moved) + ",\"equal\":" + std::to_string(counts.equal) +
      "}");
}
