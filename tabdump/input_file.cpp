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

#include "common/input_check.h"
#include "common/little_endian.h"
#include "tabdump/messages.h"

namespace {

constexpr std::size_t copy_block_bytes = 1 << 16;
// A pipe read with a larger buffer than its usual 64 KiB takes fewer turns
// between its writer and us; the system may refuse, and then nothing changes.
constexpr int pipe_buffer_bytes = 1 << 20;
constexpr std::size_t splice_bytes = 1 << 20;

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

bool reads_as_table_file(const byte* data, std::size_t size) {
  if (size < dbt_header_size) return false;
  const fs_dbtable_header header = decode_table_header(data);
  if (header.f_length == 0 || header.f_tableID == DBTag::free_table) return false;
  return (size - dbt_header_size) % header.f_length == 0;
}

// The count is not trusted: the walk ends where the bytes do.
bool reads_as_archive(const byte* data, std::size_t size) {
  if (size < dba_header_size) return false;
  std::size_t at = dba_header_size;
  for (dword left = get_u32(data); left > 0; --left) {
    if (size - at < dba_entry_size || data[at] == DBTag::free_table) return false;
    const word length = get_u16(data + at + 4);
    at += dba_entry_size;
    if (size - at < length) return false;
    at += length;
  }
  return true;
}

// A record this near the end of the bytes is copied before its text is
// read a word at a time.
constexpr std::size_t word_bytes = 8;

bool out_of_memory(const char* name, std::FILE* console) {
  std::fprintf(console, msg::out_of_memory, name);
  return false;
}

bool cannot_open(const char* name, int error, std::FILE* console) {
  std::fprintf(console, msg::cannot_open, name);
  std::fprintf(console, msg::system_reason, name, std::strerror(error));
  return false;
}

// Moves the input into fd: splice() where the system can, else through a
// buffer.
bool copy_all(int from, int to) {
  ::fcntl(from, F_SETPIPE_SZ, pipe_buffer_bytes);
  for (;;) {
    const ssize_t moved = ::splice(from, nullptr, to, nullptr, splice_bytes, SPLICE_F_MOVE);
    if (moved == 0) return true;
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) break;
  }
  if (errno != EINVAL) return false;
  std::unique_ptr<byte[]> block(new (std::nothrow) byte[copy_block_bytes]);
  if (block == nullptr) {
    errno = ENOMEM;
    return false;
  }
  for (;;) {
    const ssize_t got = ::read(from, block.get(), copy_block_bytes);
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    for (ssize_t at = 0; at < got;) {
      const ssize_t put = ::write(to, block.get() + at, static_cast<std::size_t>(got - at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      at += put;
    }
  }
}

// The store reads archives from a path; the same bytes it gets by the
// descriptor's path, so that a pipe is read once.
e_file_result load_archive(const FileBytes& bytes, Database* db) {
  return db->load_dba_file(bytes.reopen_path().c_str(), archive_source);
}

// Whole records are read where they are; a header that cannot name a
// table, or a piece after the last whole record, makes the file damaged.
void load_table_file(s_input* input) {
  const std::size_t size = input->bytes.size();
  input->result = e_file_result::damaged;
  if (size < dbt_header_size) return;
  input->has_header = true;
  input->header = decode_table_header(input->bytes.data());
  const word length = input->header.f_length;
  if (length == 0 || input->header.f_tableID == DBTag::free_table) return;
  const std::size_t records = (size - dbt_header_size) / length;
  input->nb_records = records > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<dword>(records);
  if (records == input->nb_records && (size - dbt_header_size) % length == 0) {
    input->result = e_file_result::ok;
  }
}

e_file_kind kind_of(const s_input& input, std::FILE* console) {
  const e_content content = classify_content(input.bytes.data(), input.bytes.size());
  if (content == e_content::table_file) return e_file_kind::table_file;
  if (content == e_content::archive) return e_file_kind::archive;
  const e_file_kind kind = kind_by_extension(input.path);
  if (kind == e_file_kind::by_content) {
    std::fprintf(console, content == e_content::both ? msg::both_kinds : msg::no_kind, input.name);
  }
  return kind;
}

}  // namespace

e_content classify_content(const byte* data, std::size_t size) {
  const bool table_file = reads_as_table_file(data, size);
  const bool archive = reads_as_archive(data, size);
  if (table_file && archive) return e_content::both;
  if (table_file) return e_content::table_file;
  return archive ? e_content::archive : e_content::neither;
}

FileBytes::~FileBytes() {
  if (p_data != nullptr) ::munmap(const_cast<byte*>(p_data), p_size);
  if (p_fd >= 0) ::close(p_fd);
}

bool FileBytes::read(const char* path, e_input_check* why) {
  const bool standard_input = std::strcmp(path, "-") == 0;
  const int fd = standard_input ? 0 : ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  *why = check_input(fd);
  if (*why != e_input_check::ok) {
    if (!standard_input) ::close(fd);
    return false;
  }
  struct stat status = {};
  if (::fstat(fd, &status) != 0) {
    if (!standard_input) ::close(fd);
    return false;
  }
  if (S_ISREG(status.st_mode) && !standard_input) {
    p_fd = fd;
  } else if (!copy_to_memory_file(fd)) {
    return false;
  }
  return map();
}

// A memory file takes what a pipe gives; the pipe is then done with.
bool FileBytes::copy_to_memory_file(int fd) {
  p_fd = ::memfd_create("tabdump", MFD_CLOEXEC);
  const bool copied = p_fd >= 0 && copy_all(fd, p_fd);
  const int error = errno == ENOSPC ? ENOMEM : errno;
  if (fd != 0) ::close(fd);
  errno = error;
  return copied;
}

bool FileBytes::map() {
  struct stat status = {};
  if (::fstat(p_fd, &status) != 0) return false;
  p_size = static_cast<std::size_t>(status.st_size);
  if (p_size == 0) return true;
  // Mapped in one go: the kind test walks every entry, and faults page by
  // page would cost more than the walk.
  void* mapped = ::mmap(nullptr, p_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, p_fd, 0);
  if (mapped == MAP_FAILED) {
    p_size = 0;
    return false;
  }
  p_data = static_cast<const byte*>(mapped);
  return true;
}

std::string FileBytes::reopen_path() const { return "/proc/self/fd/" + std::to_string(p_fd); }

s_entry_view s_input::entry(dword index, byte* scratch) const {
  if (db == nullptr) {
    const std::size_t at = dbt_header_size + std::size_t{index} * header.f_length;
    const byte* data = bytes.data() + at;
    if (bytes.size() - at < header.f_length + word_bytes) {
      std::memcpy(scratch, data, header.f_length);
      std::memset(scratch + header.f_length, 0, word_bytes);
      data = scratch;
    }
    return {header.f_tableID, 0, index, data, header.f_length};
  }
  const word length = db->entry_length(index);
  db->select(scratch, index, length);
  const DBTag tag = db->get_tag(index);
  return {tag.table(), tag.source(), tag.key(), scratch, length};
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
  input->kind = requested != e_file_kind::by_content ? requested : kind_of(*input, console);
  if (input->kind == e_file_kind::table_file) {
    load_table_file(input);
  } else if (input->kind == e_file_kind::archive) {
    input->db = Database::create(256);
    if (input->db == nullptr) return out_of_memory(input->name, console);
    input->result = load_archive(input->bytes, input->db.get());
    if (input->result == e_file_result::out_of_memory) return out_of_memory(input->name, console);
    // The bytes are read already: only a descriptor can be missing now.
    if (input->result == e_file_result::cannot_open) return cannot_open(input->name, errno, console);
  }
  return input->kind != e_file_kind::by_content;
}

namespace {

// The archive as save_dba_file would write the loaded entries, record by
// record, and nothing after them.
bool archive_as_written(const byte* data, std::size_t size, const Database& db) {
  if (size < dba_header_size || get_u32(data) != db.nb_entry()) return false;
  for (unsigned i = 4; i < dba_header_size; ++i) {
    if (data[i] != 0) return false;
  }
  std::vector<byte> expected(largest_entry_length);
  std::size_t at = dba_header_size;
  for (dword i = 0; i < db.nb_entry(); ++i) {
    const DBTag tag = db.get_tag(i);
    const word length = db.entry_length(i);
    if (size - at < dba_entry_size + std::size_t{length}) return false;
    const byte* entry = data + at;
    if (entry[0] != tag.table() || entry[1] != 0 || get_u16(entry + 2) != tag.key() ||
        get_u16(entry + 4) != length) {
      return false;
    }
    db.select(expected.data(), i, length);
    if (std::memcmp(expected.data(), entry + dba_entry_size, length) != 0) return false;
    at += dba_entry_size + std::size_t{length};
  }
  return at == size;
}

}  // namespace

bool written_as_tools_write(const s_input& input) {
  if (input.kind == e_file_kind::archive) {
    return archive_as_written(input.bytes.data(), input.bytes.size(), *input.db);
  }
  const fs_dbtable_header& read = input.header;
  return input.has_header && read.f_reserved1 == 0 && read.f_reserved2 == 0 && read.f_reserved3 == 0;
}
