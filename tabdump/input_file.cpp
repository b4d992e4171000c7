// Reading tabdump's FILE once into memory and telling its kind by content.
#include "tabdump/input_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "common/file_classifier.h"
#include "common/input_check.h"
#include "tabdump/messages.h"

namespace {

bool has_extension(const char* path, const char* extension) {
  const std::size_t length = std::strlen(path);
  const std::size_t tail = std::strlen(extension);
  return length > tail && std::strcmp(path + length - tail, extension) == 0;
}

e_file_kind kind_by_extension(const char* path) {
  if (has_extension(path, ".dbt")) return e_file_kind::table_file;
  if (has_extension(path, ".dba")) return e_file_kind::archive;
  return e_file_kind::by_content;
}

bool out_of_memory(const char* name, std::FILE* console) {
  std::fprintf(console, msg::out_of_memory, name);
  return false;
}

bool cannot_open(const char* name, int error, std::FILE* console) {
  std::fprintf(console, msg::cannot_open, name);
  std::fprintf(console, msg::system_reason, name, std::strerror(error));
  return false;
}

// The store takes the bytes already read: a pipe is read once, a file
// not read again.
e_file_result load_archive(const InputBytes& bytes, Database* db) {
  return db->load_dba_bytes(bytes.data(), bytes.size(), archive_source);
}

// Entry index of table, length bytes long, after those of runs.
void add_to_runs(byte tableID, dword index, word length, std::vector<s_entry_run>* runs) {
  if (runs->empty() || runs->back().tableID != tableID) {
    runs->push_back({tableID, index, index + 1, length, true});
    return;
  }
  s_entry_run& run = runs->back();
  run.end = index + 1;
  run.same_length = run.same_length && run.length == length;
}

// The store's entries a table at a time.
void find_runs(s_input* input) {
  const Database& db = *input->db;
  for (dword i = 0; i < db.nb_entry(); ++i) {
    add_to_runs(db.get_tag(i).table(), i, db.entry_length(i), &input->runs);
  }
}

// An archive of whole entries with tags that only ascend is what the
// store holds once it has loaded it, in the same order: its entries are
// read where they lie, and no copy is made. The walk that tells the file's
// kind hands the entries on; any other archive (equal tags, another order,
// damage, a file too large for the offsets) goes to the store, which
// arranges and keeps entries by its own rules.
class InPlaceIndex {
 public:
  explicit InPlaceIndex(const InputBytes& bytes);

  void add(const fs_dbarchive_entry& entry, const byte* at);
  // Gives input the index when the walk found every entry whole; false,
  // and nothing given, otherwise.
  bool give_to(const s_archive_findings& found, s_input* input);

 private:
  const byte* p_data;
  std::unique_ptr<std::uint32_t[]> p_entry_at;
  dword p_nb_entry = 0;
  dword p_last = 0;  // the last entry's tag
  bool p_ascending = false;
  std::vector<s_entry_run> p_runs;
};

// Room for the entries announced, as far as the bytes can hold them.
InPlaceIndex::InPlaceIndex(const InputBytes& bytes) : p_data(bytes.data()) {
  const std::size_t size = bytes.size();
  if (size < dba_header_size || size > 0xFFFFFFFFu) return;
  const dword announced = decode_archive_header(p_data).f_nb_entry;
  if (announced > (size - dba_header_size) / dba_entry_size) return;
  p_entry_at.reset(new (std::nothrow) std::uint32_t[announced + 1]);
  p_ascending = p_entry_at != nullptr;
  // Tags only ascend: a table's run is never taken up again.
  p_runs.reserve(free_tableID);
}

void InPlaceIndex::add(const fs_dbarchive_entry& entry, const byte* at) {
  if (!p_ascending) return;
  const dword tag = DBTag(entry.f_table, archive_source, entry.f_key).number();
  if (p_nb_entry > 0 && tag <= p_last) {
    p_ascending = false;
    return;
  }
  p_last = tag;
  add_to_runs(entry.f_table, p_nb_entry, entry.f_length, &p_runs);
  p_entry_at[p_nb_entry++] = static_cast<std::uint32_t>(at - dba_entry_size - p_data);
}

bool InPlaceIndex::give_to(const s_archive_findings& found, s_input* input) {
  if (!p_ascending || !found.whole_entries() || p_nb_entry != found.header.f_nb_entry) return false;
  input->entry_at = std::move(p_entry_at);
  input->nb_in_place = p_nb_entry;
  input->runs = std::move(p_runs);
  input->in_place_as_written = !found.reserved_not_zero && !found.bytes_after;
  input->result = e_file_result::ok;
  return true;
}

// Whole records are read where they are, any number of them; a header
// that cannot name a table, or a piece after the last whole record, makes
// the file damaged.
void load_table_file(s_input* input) {
  const std::size_t size = input->bytes.size();
  const s_table_findings found = find_table_file(input->bytes.data(), size, true, size);
  input->result = e_file_result::damaged;
  if (!found.has_header) return;
  input->has_header = true;
  input->header = found.header;
  if (found.length_zero() || found.free_table()) return;
  const std::uint64_t records = found.nb_record;
  input->nb_records = records > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<dword>(records);
  if (records == input->nb_records && found.whole_records()) input->result = e_file_result::ok;
}

// tabdump's rule is the classifier's kind: a table file is whole records
// of a table other than the free one, however many (tabdump shows them
// all, keys past 65,535 included, where the store's loader stops at a
// table's 65,536 keys); an archive reads whole as the store loads it.
e_file_kind kind_of(const s_input& input, e_file_content content, std::FILE* console) {
  if (content == e_file_content::table_file) return e_file_kind::table_file;
  if (content == e_file_content::archive) return e_file_kind::archive;
  const e_file_kind kind = kind_by_extension(input.path);
  if (kind == e_file_kind::by_content) {
    const bool both = content == e_file_content::table_file_and_archive;
    std::fprintf(console, both ? msg::both_kinds : msg::no_kind, input.name);
  }
  return kind;
}

// The kind the bytes tell, unless requested names one, and the file loaded
// as that kind: an archive read in place from the same walk, where it can
// be. false when memory ran out.
bool tell_and_load(e_file_kind requested, s_input* input, std::FILE* console) {
  InPlaceIndex index(input->bytes);
  const auto sink = [&index](const fs_dbarchive_entry& entry, const byte* at) {
    index.add(entry, at);
    return true;
  };
  const s_file_findings found = classify_bytes(input->bytes.data(), input->bytes.size(), sink);
  input->kind = requested != e_file_kind::by_content ? requested
                                                     : kind_of(*input, found.kind, console);
  if (input->kind == e_file_kind::table_file) load_table_file(input);
  if (input->kind != e_file_kind::archive || index.give_to(found.archive, input)) return true;
  input->db = Database::create(256);
  if (input->db == nullptr) return false;
  input->result = load_archive(input->bytes, input->db.get());
  if (input->result == e_file_result::out_of_memory) return false;
  find_runs(input);
  return true;
}

}  // namespace

bool s_input::all_of_length(dword first, dword end, word length) const {
  if (db == nullptr && entry_at == nullptr) return length == header.f_length;
  for (const s_entry_run& run : runs) {
    if (run.first <= first && end <= run.end && run.same_length) return run.length == length;
  }
  for (dword i = first; i < end; ++i) {
    if (entry_length(i) != length) return false;
  }
  return true;
}

s_entry_view s_input::stored_entry(dword index, word length, byte* scratch) const {
  db->select(scratch, index, length);
  const DBTag tag = db->get_tag(index);
  return {tag.table(), tag.source(), tag.key(), scratch, length};
}

const byte* s_input::copied(std::size_t at, word length, byte* scratch) const {
  std::memcpy(scratch, bytes.data() + at, length);
  std::memset(scratch + length, 0, word_bytes);
  return scratch;
}

bool load_input(const char* path, e_file_kind requested, s_input* input, std::FILE* console) {
  input->path = path;
  input->name = std::strcmp(path, "-") == 0 ? "standard input" : path;
  errno = 0;
  e_input_check why = e_input_check::ok;
  if (!input->bytes.read(path, &why)) {
    if (why != e_input_check::ok) {
      std::fprintf(console, input_message(why, msg::cannot_open), input->name);
      return false;
    }
    if (errno == ENOMEM) return out_of_memory(input->name, console);
    return cannot_open(input->name, errno, console);
  }
  if (requested == e_file_kind::table_file) {
    input->kind = requested;
    load_table_file(input);
  } else if (!tell_and_load(requested, input, console)) {
    return out_of_memory(input->name, console);
  }
  if (input->bytes.cut_short()) {
    std::fprintf(console, msg::cut_short, input->name);
    return false;
  }
  return input->kind != e_file_kind::by_content;
}

namespace {

// The archive as save_dba_file would write the loaded entries, record by
// record, and nothing after them.
bool archive_as_written(const byte* data, std::size_t size, const Database& db) {
  if (size < dba_header_size) return false;
  const fs_dbarchive_header header = decode_archive_header(data);
  if (header.f_nb_entry != db.nb_entry() ||
      (header.f_reserved1 | header.f_reserved2 | header.f_reserved3) != 0) {
    return false;
  }
  std::vector<byte> expected(largest_entry_length);
  std::size_t at = dba_header_size;
  const dword nb_entry = db.nb_entry();
  DBTag before;
  DBTag tag = db.get_tag(0);
  for (dword i = 0; i < nb_entry; ++i) {
    const DBTag after = db.get_tag(i + 1);
    const word length = db.entry_length(i);
    if (size - at < dba_entry_size + std::size_t{length}) return false;
    const fs_dbarchive_entry entry = decode_archive_entry(data + at);
    if (entry.f_table != tag.table() || entry.f_reserved != 0 || entry.f_key != tag.key() ||
        entry.f_length != length) {
      return false;
    }
    // The store loaded these entries: a tag it holds once came from here,
    // with these bytes. Only among equal tags may it have moved them.
    const bool shared = (i > 0 && before == tag) || (i + 1 < nb_entry && after == tag);
    if (shared) {
      db.select(expected.data(), i, length);
      if (std::memcmp(expected.data(), data + at + dba_entry_size, length) != 0) return false;
    }
    at += dba_entry_size + std::size_t{length};
    before = tag;
    tag = after;
  }
  return at == size;
}

}  // namespace

bool written_as_tools_write(const s_input& input) {
  if (input.entry_at != nullptr) return input.in_place_as_written;
  if (input.kind == e_file_kind::archive) {
    return archive_as_written(input.bytes.data(), input.bytes.size(), *input.db);
  }
  const fs_dbtable_header& read = input.header;
  return input.has_header && read.f_reserved1 == 0 && read.f_reserved2 == 0 && read.f_reserved3 == 0;
}
