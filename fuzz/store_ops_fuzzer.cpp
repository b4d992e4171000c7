// Fuzz target: the input decoded into a sequence of the store's public
// operations, each checked against the model and the invariants: every
// step each slot's tag, order and length, the bytes where the operation
// changed the model and in a walking window; the whole store once the run
// ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "tests/support/store_checks.h"
#include "tests/support/store_model.h"
#include "store/database.h"

namespace {

constexpr int max_operations = 256;
// Bounds that keep the model's literal sort quick: no explicit growth past
// this size and no loads once this many entries are held.
constexpr dword max_resized_size = 512;
constexpr dword max_entries_for_loads = 200;
constexpr std::size_t select_buffer_size = 65536 + 16;
constexpr byte untouched = 0xAB;
// The longest bytes an operation puts in: (255 - 200) * 20.
constexpr std::size_t max_data_length = 1100;

// Reads the input front to back; past its end every read gives 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_data(data), p_left(size) {}
  bool empty() const { return p_left == 0; }
  byte next() {
    if (p_left == 0) return 0;
    --p_left;
    return *p_data++;
  }
  word next_word() { return static_cast<word>(next() | next() << 8); }

 private:
  const std::uint8_t* p_data;
  std::size_t p_left;
};

// The scratch files the operations use, for the whole process: the loads'
// inputs are rewritten in place, the saved archive removed once checked.
struct s_paths {
  ScratchFile archive{"load.dba"};
  ScratchFile table{"load.dbt"};
  std::string saved = scratch_path("save.dba");
};

// Everything one operation works on.
struct s_run {
  Input in;
  Database& db;
  StoreModel& model;
  word serial;
  s_paths& paths;
};

// Mostly a few small IDs, so that tags meet; sometimes any value, 255 too.
byte pick_table(s_run& r) {
  const byte b = r.in.next();
  return b < 224 ? b % 4 : b;
}

byte pick_source(s_run& r) {
  const byte b = r.in.next();
  return b < 224 ? b % 3 : b;
}

word pick_key(s_run& r) {
  const byte b = r.in.next();
  if (b < 200) return b % 8;
  if (b < 230) return static_cast<word>(65535 - b % 8);
  return r.in.next_word();
}

dword pick_index(s_run& r) {
  const byte b = r.in.next();
  if (b < 200) return b % (r.db.nb_entry() + 2);
  if (b < 250) return r.db.list_size() - 2 + b % 4;
  return dword{r.in.next_word()} << 16 | r.in.next_word();
}

DBTag pick_tag(s_run& r) {
  if (r.in.next() % 2 == 0) return r.db.get_tag(pick_index(r));
  const byte table = pick_table(r);
  const byte source = pick_source(r);
  return DBTag(table, source, pick_key(r));
}

// Bytes of a fresh pattern, so that no two entries' bytes look alike; in
// one buffer for the process, valid until the next pick.
using bytes_view = StoreModel::s_bytes;
bytes_view pick_data(s_run& r, word max_short) {
  static byte pattern[max_data_length];
  const byte b = r.in.next();
  const std::size_t length = b < 200 ? b % (max_short + 1u) : (b - 200u) * 20u;
  ++r.serial;
  for (std::size_t i = 0; i < length; ++i) pattern[i] = static_cast<byte>(r.serial * 31 + i * 7 + (r.serial >> 8));
  return {pattern, length};
}

word pick_length(s_run& r) {
  const byte b = r.in.next();
  return b < 250 ? b % 8 : 65535;
}

// The bytes a select should copy: none without an entry.
std::size_t copied_by(word length, const bytes_view* data) {
  return data != nullptr ? std::min<std::size_t>(length, data->size) : 0;
}

// Marks what a select may write and the 16 bytes behind it: the rest of the
// buffer is looked at by no check.
void prepare_select(byte* buffer, word length, const bytes_view* data) {
  std::memset(buffer, untouched, copied_by(length, data) + 16);
}

void check_select(bool got, const byte* buffer, word length, const bytes_view* data) {
  require(got == (data != nullptr), "select: wrong result");
  const std::size_t copied = copied_by(length, data);
  if (copied > 0) require(std::memcmp(buffer, data->data, copied) == 0, "select: wrong bytes");
  for (std::size_t i = copied; i < copied + 16; ++i) require(buffer[i] == untouched, "select: wrote too much");
}

void op_insert(s_run& r) {
  const byte table = pick_table(r);
  const bytes_view data = pick_data(r, 5);
  const DBTag got = r.db.insert(table, data.data, static_cast<word>(data.size));
  require(got == r.model.insert(table, data.data, data.size), "insert: wrong tag");
}

void op_update(s_run& r) {
  const DBTag tag = pick_tag(r);
  const bytes_view data = pick_data(r, 5);
  r.db.update(tag, data.data, static_cast<word>(data.size));
  r.model.update(tag, data.data, data.size);
}

void op_select_tag(s_run& r) {
  static byte buffer[select_buffer_size];
  const DBTag tag = pick_tag(r);
  const word length = pick_length(r);
  const bool found = r.model.found(tag);
  const bytes_view entry = found ? r.model.data(r.model.search(tag)) : bytes_view{};
  prepare_select(buffer, length, found ? &entry : nullptr);
  check_select(r.db.select(buffer, tag, length), buffer, length, found ? &entry : nullptr);
}

void op_select_index(s_run& r) {
  static byte buffer[select_buffer_size];
  const dword index = pick_index(r);
  const word length = pick_length(r);
  const bool found = index < r.model.nb_entry();
  const bytes_view entry = found ? r.model.data(index) : bytes_view{};
  prepare_select(buffer, length, found ? &entry : nullptr);
  check_select(r.db.select(buffer, index, length), buffer, length, found ? &entry : nullptr);
}

void op_remove_tag(s_run& r) {
  const DBTag tag = pick_tag(r);
  require(r.db.remove(tag) == r.model.remove(tag), "remove(tag): wrong result");
}

void op_remove_index(s_run& r) {
  const dword index = pick_index(r);
  require(r.db.remove(index) == r.model.remove(index), "remove(index): wrong result");
}

void op_lengths(s_run& r) {
  const DBTag tag = pick_tag(r);
  const word by_tag = r.model.found(tag) ? static_cast<word>(r.model.data(r.model.search(tag)).size) : 0;
  require(r.db.entry_length(tag) == by_tag, "entry_length(tag): wrong length");
  const dword index = pick_index(r);
  const word by_index = index < r.model.nb_entry() ? static_cast<word>(r.model.data(index).size) : 0;
  require(r.db.entry_length(index) == by_index, "entry_length(index): wrong length");
}

void op_tags(s_run& r) {
  const dword index = pick_index(r);
  require(r.db.entry_table_tag(index) == r.model.entry_table_tag(index), "entry_table_tag: wrong table");
  const DBTag expected = index < r.model.slots().size() ? r.model.slots()[index].tag : DBTag();
  require(r.db.get_tag(index) == expected, "get_tag: wrong tag");
}

void op_default_source(s_run& r) {
  const byte source = pick_source(r);
  r.db.default_source(source);
  r.model.default_source(source);
  require(r.db.default_source() == source, "default_source: not kept");
}

void op_search_entry(s_run& r) {
  const DBTag tag = pick_tag(r);
  require(r.db.search_entry(tag) == r.model.search(tag), "search_entry: wrong position");
}

void op_sort(s_run& r) {
  r.db.sort_list();
  r.model.sort();
}

void op_resize(s_run& r) {
  if (r.db.list_size() >= max_resized_size) return;
  r.db.resize();
  r.model.resize();
}

void op_debug(s_run& r) {
  const std::string listing = capture_stdout([&r] { r.db.debug(); });
  require(listing == r.model.listing(), "debug: wrong listing");
}

void op_key_searches(s_run& r) {
  const byte table = pick_table(r);
  const byte source = pick_source(r);
  require(r.db.search_free_key(table, source) == r.model.search_free_key(table, source),
          "search_free_key: wrong key");
  require(r.db.search_last_free_key(table, source) == r.model.search_last_free_key(table, source),
          "search_last_free_key: wrong key");
  require(r.db.search_table_entry(table) == r.model.search_table_entry(table),
          "search_table_entry: wrong index");
}

void op_remove_table(s_run& r) {
  const byte table = pick_table(r);
  r.db.remove_table(table);
  r.model.remove_table(table);
}

void op_remove_source(s_run& r) {
  const byte source = pick_source(r);
  r.db.remove_source(source);
  r.model.remove_source(source);
}

void op_copy(s_run& r) {
  const DBTag tag = pick_tag(r);
  const byte source = pick_source(r);
  require(r.db.copy(tag, source) == r.model.copy(tag, source), "copy: wrong tag");
}

// A small archive from the input: up to 7 entries, its count sometimes too
// high, its end sometimes cut. In one buffer for the process, valid until
// the next pick.
const std::vector<byte>& pick_archive(s_run& r) {
  static std::vector<byte> out;
  const byte shape = r.in.next();
  const unsigned count = shape % 8;
  out.assign(dba_header_size, 0);
  for (unsigned i = 0; i < count; ++i) {
    const byte table = pick_table(r);
    const word key = pick_key(r);
    const bytes_view data = pick_data(r, 4);
    append_archive_entry(&out, table, key, data.data, static_cast<word>(data.size));
  }
  put_u32(out.data(), count + ((shape & 0x08) ? shape >> 6 : 0u));
  if (shape & 0x10) out.resize(out.size() - std::min<std::size_t>(out.size(), r.in.next() % 8));
  return out;
}

void op_load_archive(s_run& r) {
  if (r.db.nb_entry() >= max_entries_for_loads) return;
  const std::vector<byte>& bytes = pick_archive(r);
  const byte source = pick_source(r);
  r.paths.archive.write(bytes.data(), bytes.size());
  const e_file_result result = r.db.load_dba_file(r.paths.archive.path().c_str(), source);
  require(result == r.model.load_archive(bytes.data(), bytes.size(), source), "load_dba_file: wrong result");
}

// A small table file: record length 0 to 4, up to 5 records, sometimes a
// trailing piece or a cut header. In one buffer for the process, valid
// until the next pick.
const std::vector<byte>& pick_table_file(s_run& r) {
  static std::vector<byte> out;
  const byte shape = r.in.next();
  const word length = shape % 5;
  const unsigned records = (shape >> 3) % 6;
  out.assign(dbt_header_size, 0);
  put_u16(out.data(), length);
  out[2] = pick_table(r);
  for (unsigned i = 0; i < records * length + ((shape & 0x80) ? 1u : 0u); ++i) {
    out.push_back(static_cast<byte>(++r.serial));
  }
  if ((shape & 0x40) && r.in.next() % 2) out.resize(r.in.next() % dbt_header_size);
  return out;
}

void op_load_table(s_run& r) {
  if (r.db.nb_entry() >= max_entries_for_loads) return;
  const std::vector<byte>& bytes = pick_table_file(r);
  r.paths.table.write(bytes.data(), bytes.size());
  const e_file_result result = r.db.load_dbt_file(r.paths.table.path().c_str());
  require(result == r.model.load_table(bytes.data(), bytes.size()), "load_dbt_file: wrong result");
}

void op_save(s_run& r) {
  const byte source = pick_source(r);
  const char* path = r.paths.saved.c_str();
  require(r.db.save_dba_file(path, source) == e_file_result::ok, "save_dba_file failed");
  require(read_bytes(path) == r.model.archive(source), "save_dba_file: wrong bytes");
  std::remove(path);
}

// Whether the scratch folder holds nothing but the loads' inputs.
bool only_inputs_left(const s_paths& paths) {
  for (const std::string& name : scratch_files()) {
    if (name != paths.archive.name() && name != paths.table.name()) return false;
  }
  return true;
}

using operation = void (*)(s_run&);
constexpr operation operations[] = {
    op_insert,       op_insert,        op_insert,       op_update,        op_select_tag,
    op_select_index, op_remove_tag,    op_remove_index, op_lengths,       op_tags,
    op_default_source, op_search_entry, op_sort,        op_resize,        op_debug,
    op_key_searches, op_remove_table,  op_remove_source, op_copy,         op_copy,
    op_load_archive, op_load_archive,  op_load_table,   op_save,
};
constexpr std::size_t nb_operations = sizeof operations / sizeof operations[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const dword list_size = 16 + in.next() % 49;
  Database db(list_size);
  StoreModel model(list_size);
  static s_paths paths;
  s_run r{in, db, model, 0, paths};
  SizeWatch watch(db.list_size());
  StepComparison comparison(model);
  for (int step = 0; step < max_operations && !r.in.empty(); ++step) {
    const std::size_t code = r.in.next() % nb_operations;
    operations[code](r);
    std::string fault = watch.check(db.list_size());
    if (fault.empty()) fault = comparison.check(db);
    if (!fault.empty()) {
      fuzz_fail("operation " + std::to_string(step) + " (code " + std::to_string(code) + "): " + fault);
    }
  }
  require_empty(compare_store(db, model), "after the last operation");
  require(only_inputs_left(paths), "a file was left in the scratch folder");
  return 0;
}
