// Walking a store table by table, decoded where a text table allows.
#include "tabdump/dump.h"

#include <pthread.h>

#include <vector>

#include "tabdump/formats.h"
#include "tabdump/messages.h"

namespace {

struct s_table_range {
  byte tableID;
  dword first;  // index of the table's first entry
  dword end;    // one past its last
};

// Records are written in pairs of parts of at most this many, one part on
// this thread and the next on a second, where the format allows it.
constexpr dword part_records = 1 << 14;

// The records of [first, end) that are length bytes long, written by format
// to out; data holds each one's bytes in turn.
struct s_records_part {
  const Database* db;
  DumpFormat* format;
  dword first;
  dword end;
  dword length;
  std::vector<byte>* data;
  DumpOutput* out;
};

s_entry_view entry_at(const Database& db, dword index, std::vector<byte>* data) {
  const word length = db.entry_length(index);
  db.select(data->data(), index, length);
  return s_entry_view{db.get_tag(index), data->data(), length};
}

void write_part(s_records_part* part) {
  for (dword i = part->first; i < part->end; ++i) {
    if (part->db->entry_length(i) != part->length) continue;
    part->format->record(entry_at(*part->db, i, part->data));
    part->out->settle();
  }
}

// Writes a part on a thread of its own where one can be had, else at once;
// finish() (or the end of the job) waits for it.
class SideJob {
 public:
  explicit SideJob(s_records_part* part) : p_part(part) {
    p_started = ::pthread_create(&p_thread, nullptr, &SideJob::run, p_part) == 0;
    if (!p_started) write_part(p_part);
  }
  SideJob(const SideJob&) = delete;
  SideJob& operator=(const SideJob&) = delete;
  ~SideJob() { finish(); }
  void finish() {
    if (p_started) ::pthread_join(p_thread, nullptr);
    p_started = false;
  }

 private:
  static void* run(void* part) {
    write_part(static_cast<s_records_part*>(part));
    return nullptr;
  }

  s_records_part* p_part;
  pthread_t p_thread{};
  bool p_started = false;
};

class TableWalk {
 public:
  // The longest entry, and room for reading a text a word at a time.
  static constexpr std::size_t data_bytes = 65535 + 8;

  TableWalk(const Database& db, DumpFormat* format, DumpOutput* out)
      : p_db(db), p_format(format), p_out(out), p_data(data_bytes), p_side_data(data_bytes) {}

  void show(const s_table_range& range, s_text_table* table, bool whole_table);

 private:
  void show_records(const s_table_range& range, const s_text_table& table);
  bool fits(const s_text_table* table, dword index) const {
    return table != nullptr && p_db.entry_length(index) == table->schema.entry_size;
  }

  const Database& p_db;
  DumpFormat* p_format;
  DumpOutput* p_out;
  std::vector<byte> p_data;
  std::vector<byte> p_side_data;
};

// Raw entries first, then the text table's checks and records, so that in
// text format everything said about a table comes before its field line.
// whole_table: show the records block even without records (a table file's
// header names its table and record length all the same).
void TableWalk::show(const s_table_range& range, s_text_table* table, bool whole_table) {
  p_format->begin_table(range.tableID);
  dword nb_fitting = 0;
  for (dword i = range.first; i < range.end; ++i) {
    if (fits(table, i)) {
      ++nb_fitting;
      continue;
    }
    const s_entry_view view = entry_at(p_db, i, &p_data);
    if (table != nullptr) {
      p_out->message(msg::other_length,
                     view.tag.table(), view.tag.key(), view.length, table->path,
                     static_cast<unsigned>(table->schema.entry_size));
    }
    p_format->raw_entry(view);
    p_out->settle();
  }
  if (table != nullptr && (nb_fitting > 0 || whole_table)) {
    for (dword i = range.first; i < range.end && p_format->checks_records(); ++i) {
      if (fits(table, i)) p_format->check_record(*table, entry_at(p_db, i, &p_data));
    }
    show_records(range, *table);
  }
  p_format->end_table();
}

// A large table's parts go in pairs, the second written meanwhile into a
// buffer of its own by a copy of the format; the output takes them in order.
void TableWalk::show_records(const s_table_range& range, const s_text_table& table) {
  p_format->begin_records(table);
  const dword length = table.schema.entry_size;
  s_records_part here{&p_db, p_format, range.first, range.end, length, &p_data, p_out};
  DumpOutput side;
  const std::unique_ptr<DumpFormat> copy =
      range.end - range.first > part_records ? p_format->records_copy(&side) : nullptr;
  if (copy == nullptr) {
    write_part(&here);
  } else {
    s_records_part there{&p_db, copy.get(), 0, 0, length, &p_side_data, &side};
    for (dword first = range.first; first < range.end; first = there.end) {
      const dword pair = range.end - first > 2 * part_records ? 2 * part_records : range.end - first;
      here.first = first;
      here.end = first + pair / 2;
      there.first = here.end;
      there.end = first + pair;
      SideJob job(&there);
      write_part(&here);
      job.finish();
      p_out->put_part(&side);
      p_out->settle();
    }
  }
  p_format->end_records();
}

// The store keeps entries in tag order, so each table is one run of slots.
std::vector<s_table_range> table_ranges(const Database& db) {
  std::vector<s_table_range> ranges;
  for (dword i = 0; i < db.nb_entry(); ++i) {
    const byte tableID = db.get_tag(i).table();
    if (ranges.empty() || ranges.back().tableID != tableID) ranges.push_back({tableID, i, i});
    ranges.back().end = i + 1;
  }
  return ranges;
}

// An empty table file still names its table.
void add_header_table(const s_input& input, std::vector<s_table_range>* ranges) {
  if (input.kind != e_file_kind::table_file || !input.has_header || !ranges->empty()) return;
  if (input.header.f_tableID == DBTag::free_table) return;
  ranges->push_back({input.header.f_tableID, 0, 0});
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

}  // namespace

void dump_tables(const s_dump_options& options, const s_input& input,
                 const std::vector<std::unique_ptr<s_text_table>>& tables, DumpOutput* out) {
  std::unique_ptr<DumpFormat> format = make_format(options.format, input, out);
  TableWalk walk(*input.db, format.get(), out);
  std::vector<s_table_range> ranges = table_ranges(*input.db);
  add_header_table(input, &ranges);
  format->begin();
  for (const s_table_range& range : ranges) {
    if (options.table >= 0 && range.tableID != options.table) continue;
    s_text_table* table = nullptr;
    if (options.format != e_dump_format::hex) table = find_text_table(tables, range.tableID);
    if (table != nullptr) table->used = true;
    walk.show(range, table, whole_table(input, table, range, out));
  }
  format->end();
}
