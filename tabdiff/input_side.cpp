// Reading, telling the kind of and loading the two files a comparison reads.
#include "tabdiff/input_side.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "common/file_classifier.h"
#include "common/input_check.h"
#include "tabdiff/messages.h"

namespace {

constexpr std::size_t compare_block = 1 << 18;

enum class e_content { table_file, archive, both, neither };

bool fail_with(const char* name, int error, std::FILE* console) {
  tell(console, msg::system_reason, name, std::strerror(error));
  return false;
}

// tabdiff's rule over the findings. A table file is a header with a
// record length, then whole records, of any table and any number: unlike
// tabdump's rule, one of the free table counts too, so that the loader
// names it damaged, and one of more records than a table keys, so that it
// is named for those, instead of the kind being unknown. An archive reads
// whole as the store loads it: its findings are the ones of the walk the
// loader makes, which a comparison needs anyway, so that no other pass
// over the file costs its time.
e_content content_of(const s_table_findings& table_file, bool archive) {
  const bool table = table_file.whole_records();
  if (table && archive) return e_content::both;
  if (table) return e_content::table_file;
  return archive ? e_content::archive : e_content::neither;
}

bool has_extension(const char* name, const char* extension) {
  const std::size_t length = std::strlen(name);
  const std::size_t tail = std::strlen(extension);
  return length > tail && std::strcmp(name + length - tail, extension) == 0;
}

e_side_kind kind_by_name(const char* name, e_side_kind otherwise) {
  if (has_extension(name, ".dbt")) return e_side_kind::table_file;
  if (has_extension(name, ".dba")) return e_side_kind::archive;
  return otherwise;
}

// The header's table, kept for a side that turns out to be a table file.
void keep_header(const s_table_findings& found, s_side* side) {
  side->has_header = found.has_header && !found.length_zero() && !found.free_table();
  side->header_table = found.header.f_tableID;
}

// By content; where the content reads whole as both kinds or as neither,
// by the name's extension. Content and name that disagree give no kind:
// a damaged file of the named kind may read whole as the other.
bool kind_from(e_content content, s_side* side, std::FILE* console) {
  const e_side_kind named = kind_by_name(side->name, e_side_kind::empty);
  if (content == e_content::table_file || content == e_content::archive) {
    side->kind = content == e_content::table_file ? e_side_kind::table_file : e_side_kind::archive;
    if (named == e_side_kind::empty || named == side->kind) return true;
    tell(console, side->kind == e_side_kind::table_file ? msg::named_archive : msg::named_table_file,
        side->name);
    return false;
  }
  side->kind = named;
  side->ambiguous = content == e_content::both && named == e_side_kind::empty;
  if (side->kind != e_side_kind::empty || side->ambiguous) return true;
  tell(console, msg::no_kind, side->name);
  return false;
}

bool out_of_memory(const char* name, std::FILE* console) {
  tell(console, msg::out_of_memory, name);
  return false;
}

bool report_result(const s_side& side, e_file_result result, std::FILE* console) {
  const bool table_file = side.kind == e_side_kind::table_file;
  switch (result) {
    case e_file_result::ok: return true;
    case e_file_result::cannot_open: return fail_with(side.name, errno, console);
    case e_file_result::too_many_records: tell(console, msg::too_many_records, side.name); break;
    case e_file_result::out_of_memory: tell(console, msg::out_of_memory, side.name); break;
    case e_file_result::damaged:
    case e_file_result::write_failed:
      tell(console, table_file ? msg::damaged_table_file : msg::damaged_archive, side.name);
      break;
  }
  return false;
}

}  // namespace

bool open_side(const char* name, s_side* side, std::FILE* console) {
  side->name = name;
  e_input_check why = e_input_check::ok;
  errno = 0;
  // The store reads the bytes again; here only a header is read.
  if (side->bytes.read(name, &why, InputBytes::e_mapping::on_demand)) return true;
  if (why != e_input_check::ok) {
    tell(console, input_message(why, "%s\n"), name);  // why is not ok here
    return false;
  }
  if (errno == ENOMEM) return out_of_memory(name, console);
  return fail_with(name, errno, console);
}

// The archive reading is the one that costs a pass over the file, so it
// is made into the store, which then holds the entries read whole: all of
// them when the file reads as an archive.
bool tell_kind(s_side* side, std::FILE* console) {
  if (side->bytes.null_device()) return true;
  const std::size_t size = side->bytes.size();
  const s_table_findings table_file = find_table_file(side->bytes.data(), size, true, size);
  // Bytes read as 0 past a new end prove nothing of the file.
  const bool cut_short = side->bytes.cut_short();
  side->bytes.release();
  if (cut_short) {
    tell(console, msg::cut_short, side->name);
    return false;
  }
  keep_header(table_file, side);
  side->db = Database::create(256);
  if (side->db == nullptr) return out_of_memory(side->name, console);
  const std::string path = side->bytes.reopen_path();
  const e_file_result archive = side->db->load_dba_file(path.c_str(), archive_source);
  if (archive == e_file_result::out_of_memory) return out_of_memory(side->name, console);
  side->archive_read = archive == e_file_result::ok;
  return kind_from(content_of(table_file, side->archive_read), side, console);
}

bool settle_kinds(s_side* a, s_side* b, std::FILE* console) {
  for (s_side* side : {a, b}) {
    const s_side* other = side == a ? b : a;
    if (!side->ambiguous) continue;
    if (other->ambiguous || other->kind == e_side_kind::empty) {
      tell(console, msg::both_kinds, side->name);
      return false;
    }
    side->kind = other->kind;
    side->ambiguous = false;
  }
  return true;
}

bool load_side(s_side* side, std::FILE* console) {
  if (side->bytes.null_device()) return true;  // nothing to compare
  if (side->kind == e_side_kind::archive) {
    side->has_header = false;
    const e_file_result read = side->archive_read ? e_file_result::ok : e_file_result::damaged;
    return report_result(*side, read, console);
  }
  side->db.reset();  // what the archive reading left
  side->db = Database::create(256);
  if (side->db == nullptr) return out_of_memory(side->name, console);
  const std::string path = side->bytes.reopen_path();
  errno = 0;
  return report_result(*side, side->db->load_dbt_file(path.c_str()), console);
}

// Read again in blocks rather than through the mapping, which would keep
// both files in memory at once.
bool same_bytes(const s_side& a, const s_side& b) {
  struct stat first_status = {};
  struct stat second_status = {};
  const std::string first_path = a.bytes.reopen_path();
  const std::string second_path = b.bytes.reopen_path();
  if (!a.bytes.in_place() || !b.bytes.in_place() ||
      ::stat(first_path.c_str(), &first_status) != 0 ||
      ::stat(second_path.c_str(), &second_status) != 0 ||
      first_status.st_size != second_status.st_size) {
    return false;
  }
  // Blocks of the files' size and a byte more, where that is less: the
  // first read then meets the end. Without memory for them, the two are
  // loaded apart.
  const std::uint64_t size = static_cast<std::uint64_t>(first_status.st_size);
  const std::size_t block = size < compare_block ? static_cast<std::size_t>(size) + 1 : compare_block;
  const std::unique_ptr<char[]> left(new (std::nothrow) char[block]);
  const std::unique_ptr<char[]> right(new (std::nothrow) char[block]);
  std::FILE* first = left && right ? std::fopen(first_path.c_str(), "rb") : nullptr;
  std::FILE* second = first != nullptr ? std::fopen(second_path.c_str(), "rb") : nullptr;
  bool same = second != nullptr;
  while (same) {
    const std::size_t got = std::fread(left.get(), 1, block, first);
    same = std::fread(right.get(), 1, block, second) == got &&
           std::memcmp(left.get(), right.get(), got) == 0 && !std::ferror(first);
    if (got < block) break;
  }
  if (second != nullptr) std::fclose(second);
  if (first != nullptr) std::fclose(first);
  return same;
}
