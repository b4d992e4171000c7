// Walking a store table by table, decoded where a text table allows.
#include "tabdump/dump.h"

#include <pthread.h>

#include <thread>
#include <vector>

#include "tabdump/formats.h"
#include "tabdump/messages.h"

namespace {

// A large table's records go in parts of this many, formatted on several
// threads by turns, each part written out in its order by the thread that
// formatted it while the others format their next ones.
constexpr dword part_records = 1 << 12;

unsigned part_takers() {
  const unsigned cores = std::thread::hardware_concurrency();
  // Unknown or one: two still format one part while the other is written.
  if (cores < 2) return 2;
  return cores < max_takers ? cores : max_takers;
}

// The records of [first, end) that are length bytes long, formatted by
// format into its output; data holds each one's bytes in turn.
void format_records(const s_input& input, DumpFormat* format, dword first, dword end, dword length,
                    std::vector<byte>* data, DumpOutput* out) {
  for (dword i = first; i < end; ++i) {
    if (input.entry_length(i) != length) continue;
    format->record(input.entry(i, data->data()));
    out->settle();
  }
}

// The parts of one table's records, how many threads take them, and whose
// turn it is to be written.
class PartTurns {
 public:
  PartTurns(const s_input& input, dword first, dword end, dword length, DumpOutput* out)
      : p_input(input), p_first(first), p_end(end), p_length(length), p_out(out) {}
  PartTurns(const PartTurns&) = delete;
  PartTurns& operator=(const PartTurns&) = delete;
  ~PartTurns() {
    ::pthread_cond_destroy(&p_changed);
    ::pthread_mutex_destroy(&p_lock);
  }

  // Once the number of takers is known: formats parts taker, taker +
  // takers, ... each into buffer through format, and writes each when the
  // part before it has been written.
  void take_parts(dword taker, DumpFormat* format, DumpOutput* buffer, std::vector<byte>* data);
  // How many threads take parts: those started, numbered from 0 on.
  void set_takers(dword takers);

 private:
  dword wait_for_takers();
  void wait_for_turn(dword part);
  void pass_turn(dword part);

  const s_input& p_input;
  dword p_first;
  dword p_end;
  dword p_length;
  DumpOutput* p_out;
  pthread_mutex_t p_lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t p_changed = PTHREAD_COND_INITIALIZER;
  dword p_takers = 0;
  dword p_turn = 0;
};

void PartTurns::take_parts(dword taker, DumpFormat* format, DumpOutput* buffer,
                           std::vector<byte>* data) {
  const dword takers = wait_for_takers();
  for (dword part = taker; p_end - p_first > part * part_records; part += takers) {
    const dword first = p_first + part * part_records;
    const dword end = p_end - first > part_records ? first + part_records : p_end;
    format_records(p_input, format, first, end, p_length, data, buffer);
    wait_for_turn(part);
    p_out->put_part(buffer);
    pass_turn(part + 1);
  }
}

void PartTurns::set_takers(dword takers) {
  ::pthread_mutex_lock(&p_lock);
  p_takers = takers;
  ::pthread_cond_broadcast(&p_changed);
  ::pthread_mutex_unlock(&p_lock);
}

dword PartTurns::wait_for_takers() {
  ::pthread_mutex_lock(&p_lock);
  while (p_takers == 0) ::pthread_cond_wait(&p_changed, &p_lock);
  const dword takers = p_takers;
  ::pthread_mutex_unlock(&p_lock);
  return takers;
}

void PartTurns::wait_for_turn(dword part) {
  ::pthread_mutex_lock(&p_lock);
  while (p_turn != part) ::pthread_cond_wait(&p_changed, &p_lock);
  ::pthread_mutex_unlock(&p_lock);
}

void PartTurns::pass_turn(dword part) {
  ::pthread_mutex_lock(&p_lock);
  p_turn = part;
  ::pthread_cond_broadcast(&p_changed);
  ::pthread_mutex_unlock(&p_lock);
}

// One thread's share of the parts, in objects that thread alone uses.
struct s_part_taker {
  PartTurns* turns;
  dword taker;
  std::unique_ptr<DumpFormat> format;
  DumpOutput* buffer;
  std::vector<byte>* data;
};

void* take_parts(void* taker) {
  s_part_taker* t = static_cast<s_part_taker*>(taker);
  t->turns->take_parts(t->taker, t->format.get(), t->buffer, t->data);
  return nullptr;
}

class TableWalk {
 public:
  // The longest entry, and room for reading a text a word at a time.
  static constexpr std::size_t data_bytes = largest_entry_length + 8;

  TableWalk(const s_input& input, DumpFormat* format, DumpOutput* out, s_part_buffers* parts)
      : p_input(input), p_format(format), p_out(out), p_data(data_bytes), p_parts(parts) {}

  void show(const s_table_range& range, s_text_table* table, bool whole_table);

 private:
  void show_records(const s_table_range& range, const s_text_table& table);
  std::vector<s_part_taker> part_takers_for(PartTurns* turns);
  static void run_takers(PartTurns* turns, std::vector<s_part_taker>* takers);
  bool fits(const s_text_table* table, dword index) const {
    return table != nullptr && p_input.entry_length(index) == table->schema.entry_size;
  }

  const s_input& p_input;
  DumpFormat* p_format;
  DumpOutput* p_out;
  std::vector<byte> p_data;
  s_part_buffers* p_parts;
};

// Raw entries first, then the text table's checks and records, so that in
// text format everything said about a table comes before its field line.
// whole_table: show the records block even without records (a table file's
// header names its table and record length all the same).
void TableWalk::show(const s_table_range& range, s_text_table* table, bool whole_table) {
  p_format->begin_table(range.tableID);
  const bool raw_beside = p_format->raw_beside_records();
  dword nb_fitting = 0;
  for (dword i = range.first; i < range.end; ++i) {
    if (fits(table, i)) {
      ++nb_fitting;
      continue;
    }
    const s_entry_view view = p_input.entry(i, p_data.data());
    if (table != nullptr) {
      p_out->message(msg::other_length, view.table, static_cast<unsigned>(view.key), view.length,
                     table->path, static_cast<unsigned>(table->schema.entry_size));
    }
    if (raw_beside) p_format->raw_entry(view);
    p_out->settle();
  }
  const bool records = table != nullptr && (nb_fitting > 0 || whole_table);
  // Without records every entry is a raw one, for a format that shows them
  // only then.
  for (dword i = range.first; i < range.end && !records && !raw_beside; ++i) {
    p_format->raw_entry(p_input.entry(i, p_data.data()));
    p_out->settle();
  }
  if (records) {
    for (dword i = range.first; i < range.end && p_format->checks_records(); ++i) {
      if (fits(table, i)) p_format->check_record(*table, p_input.entry(i, p_data.data()));
    }
    show_records(range, *table);
  }
  p_format->end_table();
}

// A large table's parts are formatted by copies of the format, each into
// a buffer of its own; the output takes them in order.
void TableWalk::show_records(const s_table_range& range, const s_text_table& table) {
  p_format->begin_records(table);
  const dword length = table.schema.entry_size;
  PartTurns turns(p_input, range.first, range.end, length, p_out);
  std::vector<s_part_taker> takers;
  if (range.end - range.first > part_records) takers = part_takers_for(&turns);
  if (takers.empty()) {
    format_records(p_input, p_format, range.first, range.end, length, &p_data, p_out);
  } else {
    run_takers(&turns, &takers);
  }
  p_format->end_records();
}

// One taker per thread the machine runs at once, each with a copy of the
// format; none where the format has no copies.
std::vector<s_part_taker> TableWalk::part_takers_for(PartTurns* turns) {
  std::vector<s_part_taker> takers;
  const unsigned count = part_takers();
  for (unsigned t = 0; t < count; ++t) {
    std::vector<byte>* data = &p_parts->data[t];
    if (data->empty()) data->resize(data_bytes);
    DumpOutput* part = &p_parts->text[t];
    takers.push_back({turns, t, p_format->records_copy(part), part, data});
    if (takers.back().format == nullptr) return {};
  }
  return takers;
}

// Taker 0 on this thread, the others on threads of their own as far as
// they can be started; the parts are shared among those that run.
void TableWalk::run_takers(PartTurns* turns, std::vector<s_part_taker>* takers) {
  std::vector<pthread_t> threads(takers->size());
  dword started = 1;
  while (started < takers->size() &&
         ::pthread_create(&threads[started], nullptr, &take_parts, &(*takers)[started]) == 0) {
    ++started;
  }
  turns->set_takers(started);
  take_parts(&(*takers)[0]);
  for (dword t = 1; t < started; ++t) ::pthread_join(threads[t], nullptr);
}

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
  for (dword i = 0; i < input.nb_entry(); ++i) {
    const byte tableID = input.entry_table(i);
    if (ranges.empty() || ranges.back().tableID != tableID) ranges.push_back({tableID, i, i});
    ranges.back().end = i + 1;
  }
  return ranges;
}

// The entry of range with key, or an empty range.
s_table_range key_range(const s_input& input, const s_table_range& range, dword key) {
  if (input.kind == e_file_kind::table_file) {
    return key < range.end ? s_table_range{range.tableID, key, key + 1} : s_table_range{range.tableID, 0, 0};
  }
  std::vector<byte> scratch(TableWalk::data_bytes);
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

void dump_tables(const s_dump_options& options, const s_input& input,
                 const std::vector<std::unique_ptr<s_text_table>>& tables,
                 const std::vector<s_table_range>& ranges, DumpOutput* out,
                 s_part_buffers* parts) {
  std::unique_ptr<DumpFormat> format = make_format(options, input, out);
  TableWalk walk(input, format.get(), out, parts);
  format->begin();
  for (const s_table_range& range : ranges) {
    s_text_table* table = nullptr;
    if (options.format != e_dump_format::hex) table = find_text_table(tables, range.tableID);
    if (table != nullptr) table->used = true;
    walk.show(range, table, options.key < 0 && whole_table(input, table, range, out));
  }
  format->end();
}
