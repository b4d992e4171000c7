// Telling a table file from an archive by what the file holds.
#include "tabdump/input_file.h"

#include <cstring>
#include <new>
#include <vector>

#include "common/input_check.h"
#include "common/little_endian.h"
#include "tabdump/messages.h"

namespace {

constexpr std::uint64_t max_table_records = 65536;

e_file_result load_as(const char* path, e_file_kind kind, Database* db) {
  return kind == e_file_kind::table_file ? db->load_dbt_file(path)
                                         : db->load_dba_file(path, archive_source);
}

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

bool fresh_store(s_input* input) {
  input->db.reset(new (std::nothrow) Database(256));
  return input->db != nullptr;
}

// The archive reading is tried first, since it is the one that costs a
// pass over the file; the table file test needs only the header and size.
e_file_kind kind_by_content(const char* path, s_input* input, std::FILE* console) {
  const bool table_file = reads_as_table_file(path, &input->header, &input->has_header);
  input->result = input->db->load_dba_file(path, archive_source);
  if (input->result == e_file_result::cannot_open) return e_file_kind::by_content;
  const bool archive = input->result == e_file_result::ok;
  if (archive != table_file) return archive ? e_file_kind::archive : e_file_kind::table_file;
  const e_file_kind kind = kind_by_extension(path);
  if (kind == e_file_kind::by_content) {
    std::fprintf(console, archive ? msg::both_kinds : msg::no_kind, path);
  }
  return kind;
}

bool out_of_memory(const char* path, std::FILE* console) {
  std::fprintf(console, msg::out_of_memory, path);
  return false;
}

bool cannot_open(const char* path, std::FILE* console) {
  std::fprintf(console, input_message(check_input(path), msg::cannot_open), path);
  return false;
}

}  // namespace

bool reads_as_table_file(const char* path, fs_dbtable_header* header, bool* has_header) {
  *has_header = false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char bytes[dbt_header_size];
  const bool whole_header = std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
  const bool sized = std::fseek(file, 0, SEEK_END) == 0;
  const long size = sized ? std::ftell(file) : -1;
  std::fclose(file);
  if (!whole_header || size < static_cast<long>(dbt_header_size)) return false;
  *has_header = true;
  *header = decode_table_header(bytes);
  const word length = header->f_length;
  if (length == 0 || header->f_tableID == DBTag::free_table) return false;
  const std::uint64_t body = static_cast<std::uint64_t>(size) - dbt_header_size;
  return body % length == 0 && body / length <= max_table_records;
}

bool load_input(const char* path, e_file_kind requested, s_input* input, std::FILE* console) {
  input->path = path;
  e_file_kind kind = requested;
  if (!fresh_store(input)) return out_of_memory(path, console);
  if (kind == e_file_kind::by_content) {
    kind = kind_by_content(path, input, console);
    if (input->result == e_file_result::cannot_open) return cannot_open(path, console);
    if (kind == e_file_kind::by_content) return false;
    // The test left the archive reading in the store; a table file is read afresh.
    if (kind == e_file_kind::table_file && !fresh_store(input)) return out_of_memory(path, console);
  }
  if (requested == e_file_kind::table_file) {
    reads_as_table_file(path, &input->header, &input->has_header);
  }
  if (requested != e_file_kind::by_content || kind == e_file_kind::table_file) {
    input->result = load_as(path, kind, input->db.get());
    if (input->result == e_file_result::cannot_open) return cannot_open(path, console);
  }
  input->kind = kind;
  return true;
}

namespace {

bool read_exactly(std::FILE* file, byte* target, std::size_t size) {
  return std::fread(target, 1, size, file) == size;
}

// The archive as save_dba_file would write the loaded entries, record by
// record, and nothing after them.
bool archive_as_written(std::FILE* file, const Database& db) {
  byte header[dba_header_size];
  if (!read_exactly(file, header, sizeof header) || get_u32(header) != db.nb_entry()) return false;
  for (unsigned i = 4; i < dba_header_size; ++i) {
    if (header[i] != 0) return false;
  }
  std::vector<byte> expected(65536);
  std::vector<byte> actual(65536);
  for (dword i = 0; i < db.nb_entry(); ++i) {
    const DBTag tag = db.get_tag(i);
    const word length = db.entry_length(i);
    byte entry[dba_entry_size];
    if (!read_exactly(file, entry, sizeof entry) || entry[0] != tag.table() || entry[1] != 0 ||
        get_u16(entry + 2) != tag.key() || get_u16(entry + 4) != length) {
      return false;
    }
    db.select(expected.data(), i, length);
    if (!read_exactly(file, actual.data(), length) ||
        std::memcmp(expected.data(), actual.data(), length) != 0) {
      return false;
    }
  }
  return std::fgetc(file) == EOF;
}

}  // namespace

bool written_as_tools_write(const s_input& input) {
  std::FILE* file = std::fopen(input.path, "rb");
  if (file == nullptr) return false;
  bool as_written = false;
  if (input.kind == e_file_kind::archive) {
    as_written = archive_as_written(file, *input.db);
  } else {
    byte header[dbt_header_size];
    if (read_exactly(file, header, sizeof header)) {
      const fs_dbtable_header read = decode_table_header(header);
      as_written = read.f_reserved1 == 0 && read.f_reserved2 == 0 && read.f_reserved3 == 0;
    }
  }
  std::fclose(file);
  return as_written;
}
