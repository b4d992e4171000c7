// Walking a store table by table, decoded where a text table allows, on
// the one pipeline of the run.
#include "tabdump/dump.h"

#include <atomic>
#include <new>
#include <vector>

#include "tabdump/formats.h"
#include "tabdump/messages.h"

namespace {

using s_text_tables = std::vector<std::unique_ptr<s_text_table>>;

// Room past an entry's bytes, for reading a text a word at a time.
constexpr std::size_t word_bytes = 8;

// Whether a table file's text table is shown without records: only where
// its records would be as long as the header says.
bool whole_table(const s_input& input, const s_text_table* table, const s_table_range& range,
                 DumpOutput* out) {
  if (input.kind != e_file_kind::table_file || table == nullptr) return false;
  if (input.header.f_length == table->schema.entry_size) return true;
  if (range.first == range.end) {
    out->message(msg::header_length,
                 range.tableID, static_cast<unsigned>(input.header.f_length), input.path,
                 table->path, static_cast<unsigned>(table->schema.entry_size));
  }
  return false;
}

// A table's records (or, without a text table, its entries) go in parts
// of this many entries, each formatted on any thread into its slot's own
// buffer; the parts are written out in their order.
constexpr dword part_entries = 1 << 12;

// begin_target and end_target frame a target's document; head and tail a
// table, around its parts. A table with a text table has its records
// checked in parts (in a format that checks them) and then its fields
// shown, before its records. The first parts of such a table are formatted
// as they are checked (checked_records), and their text is held until the
// fields are shown; only the records past them are looked at twice. All
// but the parts and the checks are done when consumed, on the calling
// thread, which alone writes to the outputs.
enum class e_job { begin_target, head, checked_records, checks, fields, records, raw, tail, end_target };

// The records formatted as they are checked, from a table's first on: as
// many as hold this many bytes, and one part at least. Their text waits in
// memory for the table's fields, a few times their bytes at most.
constexpr std::size_t held_record_bytes = std::size_t{1} << 22;

struct s_job {
  e_job kind = e_job::end_target;
  std::size_t target = 0;
  s_table_range range{};          // the table's, or the part's entries
  s_text_table* table = nullptr;  // the table's text table, if any
  bool first = false;             // a records part: no record of its table before it
};

// What a checks part found: its records, the key of the first, and
// whether all of them were seen clean, their keys one after another.
struct s_checked {
  dword nb_record = 0;
  dword first_key = 0;
  bool clean = true;
};

// The end of range's records that are formatted as they are checked.
dword held_end(const s_table_range& range, const s_text_table& table) {
  const std::size_t length = table.schema.entry_size > 0 ? table.schema.entry_size : 1;
  const std::size_t entries = held_record_bytes / length > part_entries ? held_record_bytes / length
                                                                        : part_entries;
  return range.end - range.first > entries ? range.first + static_cast<dword>(entries) : range.end;
}

// The jobs of a run in their order, cut as the producer asks for them.
class JobCutter {
 public:
  JobCutter(const s_dump_options& options, const s_text_tables& tables,
            const std::vector<s_dump_target>& targets, const s_input& input)
      : p_options(options), p_tables(tables), p_targets(targets), p_input(input) {}

  // The next job; false after the last.
  bool next(s_job* job);

 private:
  void cut_table();
  void cut_checks();
  void cut_part();
  void cut_records(e_job kind, dword first, dword end);
  bool holds_record(dword first, dword end) const;

  const s_dump_options& p_options;
  const s_text_tables& p_tables;
  const std::vector<s_dump_target>& p_targets;
  const s_input& p_input;
  s_job p_job;  // the job cut last: at first as if a target had ended
  std::size_t p_next_target = 0;
  std::size_t p_range = 0;  // the table of the target being cut
  dword p_at = 0;           // the first entry of the table's next part
  dword p_check_at = 0;     // the same for its checks
  dword p_held_end = 0;     // the end of its records formatted as checked
  bool p_seen_record = false;
};

bool JobCutter::next(s_job* job) {
  switch (p_job.kind) {
    case e_job::end_target:
      if (p_next_target == p_targets.size()) return false;
      p_job = {e_job::begin_target, p_next_target++, {}, nullptr, false};
      p_range = 0;
      break;
    case e_job::begin_target:
    case e_job::tail:
      if (p_range == p_targets[p_job.target].ranges.size()) {
        p_job.kind = e_job::end_target;
      } else {
        cut_table();
      }
      break;
    case e_job::head:
      if (p_job.table == nullptr) {
        cut_part();
      } else {
        p_check_at = p_job.range.first;
        p_held_end = checks_records(p_options.format) ? held_end(p_job.range, *p_job.table)
                                                      : p_check_at;
        cut_checks();
      }
      break;
    case e_job::checked_records:
    case e_job::checks: cut_checks(); break;
    case e_job::fields:
    case e_job::records:
    case e_job::raw: cut_part(); break;
  }
  *job = p_job;
  return true;
}

// The parts formatted as checked, then the checks parts, cut as the
// records parts will be, then the fields.
void JobCutter::cut_checks() {
  const s_table_range& range = p_targets[p_job.target].ranges[p_range];
  if (p_check_at < p_held_end) {
    const dword end = p_held_end - p_check_at > part_entries ? p_check_at + part_entries : p_held_end;
    cut_records(e_job::checked_records, p_check_at, end);
    p_check_at = end;
    return;
  }
  if (!checks_records(p_options.format) || p_check_at == range.end) {
    p_job.kind = e_job::fields;
    p_job.range = range;
    return;
  }
  const dword end = range.end - p_check_at > part_entries ? p_check_at + part_entries : range.end;
  p_job.kind = e_job::checks;
  p_job.range = {range.tableID, p_check_at, end};
  p_check_at = end;
}

// A table without text table shows its first entry in the head, so that
// the format's state for raw entries is set before the parts.
void JobCutter::cut_table() {
  const s_table_range& range = p_targets[p_job.target].ranges[p_range];
  s_text_table* table = nullptr;
  if (p_options.format != e_dump_format::hex) table = find_text_table(p_tables, range.tableID);
  if (table != nullptr) table->used = true;
  p_job.kind = e_job::head;
  p_job.range = range;
  p_job.table = table;
  p_at = table == nullptr && range.first < range.end ? range.first + 1 : range.first;
  p_seen_record = false;
}

void JobCutter::cut_part() {
  const s_table_range& range = p_targets[p_job.target].ranges[p_range];
  if (p_at == range.end) {
    p_job.kind = e_job::tail;
    p_job.range = range;
    ++p_range;
    return;
  }
  const dword end = range.end - p_at > part_entries ? p_at + part_entries : range.end;
  cut_records(p_job.table != nullptr ? e_job::records : e_job::raw, p_at, end);
}

// The part [first, end) of the current table; the next one starts at end.
void JobCutter::cut_records(e_job kind, dword first, dword end) {
  p_job.kind = kind;
  p_job.range = {p_targets[p_job.target].ranges[p_range].tableID, first, end};
  p_job.first = !p_seen_record;
  if (p_job.table != nullptr && !p_seen_record) p_seen_record = holds_record(first, end);
  p_at = end;
}

// Whether an entry of [first, end) is a record of the current text table.
bool JobCutter::holds_record(dword first, dword end) const {
  if (p_input.all_of_length(first, end, p_job.table->schema.entry_size)) return first < end;
  for (dword i = first; i < end; ++i) {
    if (p_input.entry_length(i) == p_job.table->schema.entry_size) return true;
  }
  return false;
}

// What the calling thread shows of a table around its parts: its messages,
// its raw entries beside its records and their checks, in the run's format.
class TableShow {
 public:
  TableShow(const s_dump_options& options, const s_input& input)
      : p_options(options), p_input(input) {}

  void begin_target(DumpOutput* out);
  void head(const s_job& job);
  void checked(const s_job& job, const s_checked& found);
  void fields(const s_job& job) {
    if (p_records) p_format->begin_records(*job.table);
  }
  void tail();
  void end_target() { p_format->end(); }

 private:
  void show_beside(const s_table_range& range, const s_text_table* table, bool whole_table);
  byte* data_for(word length);
  s_entry_view entry(dword index) { return entry(index, p_input.entry_length(index)); }
  s_entry_view entry(dword index, word length) {
    return p_input.entry(index, length, data_for(length));
  }
  bool fits(const s_text_table* table, dword index) const {
    return table != nullptr && p_input.entry_length(index) == table->schema.entry_size;
  }

  const s_dump_options& p_options;
  const s_input& p_input;
  DumpOutput* p_out = nullptr;
  std::unique_ptr<DumpFormat> p_format;
  std::vector<byte> p_data;
  bool p_records = false;  // the current table shows its records
};

void TableShow::begin_target(DumpOutput* out) {
  p_out = out;
  p_format = make_format(p_options, p_input, out);
  p_format->begin();
}

// Room for an entry's bytes.
byte* TableShow::data_for(word length) {
  const std::size_t size = std::size_t{length} + word_bytes;
  if (p_data.size() < size) p_data.resize(size);
  return p_data.data();
}

void TableShow::head(const s_job& job) {
  const s_table_range& range = job.range;
  const bool whole = p_options.key < 0 && whole_table(p_input, job.table, range, p_out);
  p_format->begin_table(range.tableID);
  p_records = false;
  if (job.table == nullptr) {
    if (range.first < range.end) p_format->raw_entry(entry(range.first));
    p_out->settle();
    return;
  }
  show_beside(range, job.table, whole);
}

// Raw entries first, then the text table's checks (in their jobs) and
// records, so that in text format everything said about a table comes
// before its field line.
// whole_table: show the records block even without records (a table file's
// header names its table and record length all the same).
void TableShow::show_beside(const s_table_range& range, const s_text_table* table,
                            bool whole_table) {
  const bool raw_beside = p_format->raw_beside_records();
  // Most often known at once: every entry fits.
  const bool all_fit = p_input.all_of_length(range.first, range.end, table->schema.entry_size);
  dword nb_fitting = all_fit ? range.end - range.first : 0;
  for (dword i = range.first; i < range.end && !all_fit; ++i) {
    if (fits(table, i)) {
      ++nb_fitting;
      continue;
    }
    const s_entry_view view = entry(i);
    p_out->message(msg::other_length, view.table, static_cast<unsigned>(view.key), view.length,
                   table->path, static_cast<unsigned>(table->schema.entry_size));
    if (raw_beside) p_format->raw_entry(view);
    p_out->settle();
  }
  p_records = nb_fitting > 0 || whole_table;
  // Without records every entry is a raw one, for a format that shows them
  // only then.
  for (dword i = range.first; i < range.end && !p_records && !raw_beside; ++i) {
    p_format->raw_entry(entry(i));
    p_out->settle();
  }
}

// A part seen clean elsewhere is counted as checked; any other is checked
// here, record by record, in its order.
void TableShow::checked(const s_job& job, const s_checked& found) {
  if (!p_records || (found.clean && p_format->take_clean_records(found.first_key, found.nb_record))) {
    return;
  }
  const word record_length = job.table->schema.entry_size;
  for (dword i = job.range.first; i < job.range.end; ++i) {
    if (fits(job.table, i)) p_format->check_record(*job.table, entry(i, record_length));
  }
}

void TableShow::tail() {
  if (p_records) p_format->end_records();
  p_format->end_table();
}

// A slot's job, and what converting it uses: the part's text, its entries'
// bytes, and a part format for the part's table.
struct s_slot {
  s_job job;
  s_checked checked;
  DumpOutput text;
  std::vector<byte> data;
  std::unique_ptr<PartFormat> format;
  const s_text_table* format_table = nullptr;
};

// The run's jobs: cut on the calling thread, parts formatted on any, every
// output written by the calling thread in order.
class DumpJobs : public PipelineJobs {
 public:
  DumpJobs(const s_dump_options& options, const s_input& input, const s_text_tables& tables,
           const std::vector<s_dump_target>& targets)
      : p_options(options), p_input(input), p_targets(targets),
        p_cutter(options, tables, targets, input), p_show(options, input) {}

  // false when memory runs out.
  bool make_slots(std::size_t slots) {
    p_slots.reset(new (std::nothrow) s_slot[slots]);
    return p_slots != nullptr;
  }
  e_produced produce(std::size_t slot) override {
    return p_cutter.next(&p_slots[slot].job) ? e_produced::job : e_produced::end;
  }
  bool convert(std::size_t slot) override;
  e_consumed consume(std::size_t slot) override;
  bool out_of_memory() const { return p_out_of_memory.load(); }

 private:
  bool format_part(s_slot* slot);
  void format_checked(s_slot* slot, bool all_fit);
  bool check_part(s_slot* slot);
  bool use_part_format(s_slot* slot);
  bool hold(DumpOutput* text);
  void put_held(DumpOutput* out);

  const s_dump_options& p_options;
  const s_input& p_input;
  const std::vector<s_dump_target>& p_targets;
  JobCutter p_cutter;
  TableShow p_show;
  std::unique_ptr<s_slot[]> p_slots;
  // The texts of the current table's parts that wait for its fields, and
  // buffers for more, their room kept from table to table.
  std::vector<std::unique_ptr<DumpOutput>> p_held;
  std::vector<std::unique_ptr<DumpOutput>> p_spare;
  std::atomic<bool> p_out_of_memory{false};
};

bool DumpJobs::convert(std::size_t slot) {
  const e_job kind = p_slots[slot].job.kind;
  if (kind == e_job::checks) return check_part(&p_slots[slot]);
  if (kind != e_job::records && kind != e_job::raw && kind != e_job::checked_records) return true;
  return format_part(&p_slots[slot]);
}

// The part format is made again whenever the part's table changes.
bool DumpJobs::use_part_format(s_slot* slot) {
  const s_job& job = slot->job;
  if (slot->format == nullptr || slot->format_table != job.table) {
    slot->format = make_part_format(p_options, p_input, job.table);
    slot->format_table = job.table;
    if (slot->format == nullptr) {
      p_out_of_memory = true;
      return false;
    }
  }
  return true;
}

// Room in the slot for length bytes of an entry, and a word more.
byte* entry_room(s_slot* slot, word length) {
  if (slot->data.size() < std::size_t{length} + word_bytes) slot->data.resize(length + word_bytes);
  return slot->data.data();
}

// Looks at the part's records at a glance, as the format's checks would.
bool DumpJobs::check_part(s_slot* slot) {
  if (!use_part_format(slot)) return false;
  const s_job& job = slot->job;
  const word record_length = job.table->schema.entry_size;
  byte* const data = entry_room(slot, record_length);
  const bool all_fit = p_input.all_of_length(job.range.first, job.range.end, record_length);
  s_checked& found = slot->checked;
  found = s_checked{};
  for (dword i = job.range.first; i < job.range.end && found.clean; ++i) {
    if (!all_fit && p_input.entry_length(i) != record_length) continue;
    const s_entry_view view = p_input.entry(i, record_length, data);
    if (found.nb_record == 0) found.first_key = view.key;
    found.clean = view.key == found.first_key + found.nb_record && slot->format->clean_record(view);
    ++found.nb_record;
  }
  return true;
}

bool DumpJobs::format_part(s_slot* slot) {
  if (!use_part_format(slot)) return false;
  const s_job& job = slot->job;
  PartFormat* const format = slot->format.get();
  format->begin_part(&slot->text, job.first);
  if (job.kind == e_job::raw) {
    for (dword i = job.range.first; i < job.range.end; ++i) {
      const word length = p_input.entry_length(i);
      format->raw_entry(p_input.entry(i, length, entry_room(slot, length)));
    }
    return true;
  }
  const word record_length = job.table->schema.entry_size;
  byte* const data = entry_room(slot, record_length);
  const bool all_fit = p_input.all_of_length(job.range.first, job.range.end, record_length);
  if (job.kind == e_job::checked_records) {
    format_checked(slot, all_fit);
    return true;
  }
  for (dword i = job.range.first; i < job.range.end; ++i) {
    if (all_fit || p_input.entry_length(i) == record_length) {
      format->record(p_input.entry(i, record_length, data));
    }
  }
  return true;
}

// The part's records, formatted, and what check_part would find of them.
void DumpJobs::format_checked(s_slot* slot, bool all_fit) {
  const s_job& job = slot->job;
  PartFormat* const format = slot->format.get();
  const word record_length = job.table->schema.entry_size;
  byte* const data = slot->data.data();
  s_checked& found = slot->checked;
  found = s_checked{};
  for (dword i = job.range.first; i < job.range.end; ++i) {
    if (!all_fit && p_input.entry_length(i) != record_length) continue;
    const s_entry_view view = p_input.entry(i, record_length, data);
    if (found.nb_record == 0) found.first_key = view.key;
    const bool clean = format->checked_record(view);
    found.clean = found.clean && clean && view.key == found.first_key + found.nb_record;
    ++found.nb_record;
  }
}

e_consumed DumpJobs::consume(std::size_t slot) {
  s_slot& at = p_slots[slot];
  const s_dump_target& target = p_targets[at.job.target];
  switch (at.job.kind) {
    case e_job::begin_target: p_show.begin_target(target.out); break;
    case e_job::head: p_show.head(at.job); break;
    case e_job::checked_records:
      p_show.checked(at.job, at.checked);
      if (!hold(&at.text)) return e_consumed::stop;
      break;
    case e_job::checks: p_show.checked(at.job, at.checked); break;
    case e_job::fields:
      p_show.fields(at.job);
      put_held(target.out);
      break;
    case e_job::records:
    case e_job::raw: target.out->put_part(&at.text); break;
    case e_job::tail: p_show.tail(); break;
    case e_job::end_target:
      p_show.end_target();
      if (target.finish && !target.out->finish()) return e_consumed::stop;
      break;
  }
  return target.out->write_failed() ? e_consumed::stop : e_consumed::next;
}

// Keeps the part's text, the slot taking a spare buffer's room; false when
// memory runs out.
bool DumpJobs::hold(DumpOutput* text) {
  std::unique_ptr<DumpOutput> held;
  if (p_spare.empty()) {
    held.reset(new (std::nothrow) DumpOutput);
  } else {
    held = std::move(p_spare.back());
    p_spare.pop_back();
  }
  if (held == nullptr) {
    p_out_of_memory = true;
    return false;
  }
  held->take_text(text);
  p_held.push_back(std::move(held));
  return true;
}

// The held texts after the table's fields, in their order.
void DumpJobs::put_held(DumpOutput* out) {
  std::size_t size = 0;
  for (const std::unique_ptr<DumpOutput>& held : p_held) size += held->size();
  out->expect(size);
  for (std::unique_ptr<DumpOutput>& held : p_held) {
    out->put_part(held.get());
    p_spare.push_back(std::move(held));
  }
  p_held.clear();
}

// The store keeps entries in tag order, so each table is one run of slots;
// a table file is one table, even without records.
std::vector<s_table_range> table_ranges(const s_input& input) {
  std::vector<s_table_range> ranges;
  if (input.kind == e_file_kind::table_file) {
    if (input.has_header && input.header.f_tableID != DBTag::free_table) {
      ranges.push_back({input.header.f_tableID, 0, input.nb_records});
    }
    return ranges;
  }
  for (const s_entry_run& run : input.runs) ranges.push_back({run.tableID, run.first, run.end});
  return ranges;
}

// The entry of range with key, or an empty range.
s_table_range key_range(const s_input& input, const s_table_range& range, dword key) {
  if (input.kind == e_file_kind::table_file) {
    return key < range.end ? s_table_range{range.tableID, key, key + 1} : s_table_range{range.tableID, 0, 0};
  }
  std::vector<byte> scratch(largest_entry_length + word_bytes);
  for (dword i = range.first; i < range.end; ++i) {
    if (input.entry(i, scratch.data()).key == key) return {range.tableID, i, i + 1};
  }
  return {range.tableID, 0, 0};
}

}  // namespace

std::vector<s_table_range> selected_ranges(const s_dump_options& options, const s_input& input) {
  std::vector<s_table_range> selected;
  for (const s_table_range& range : table_ranges(input)) {
    if (options.table >= 0 && range.tableID != options.table) continue;
    selected.push_back(options.key >= 0 ? key_range(input, range, static_cast<dword>(options.key)) : range);
  }
  return selected;
}

e_pipeline_result dump_tables(const s_dump_options& options, const s_input& input,
                              const s_text_tables& tables,
                              const std::vector<s_dump_target>& targets, std::size_t workers) {
  if (workers > max_pipeline_workers) workers = max_pipeline_workers;
  // Two parts a thread: one formatted while the one before waits its turn.
  const std::size_t slots = workers == 0 ? 1 : 2 * (workers + 1);
  DumpJobs jobs(options, input, tables, targets);
  if (!jobs.make_slots(slots)) return e_pipeline_result::out_of_memory;
  Pipeline pipeline(workers);
  const e_pipeline_result result = pipeline.run(&jobs, slots);
  return jobs.out_of_memory() ? e_pipeline_result::out_of_memory : result;
}
