// Opening, copying and loading the two files a comparison reads.
#include "tabdiff/input_side.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/table_format.h"
#include "tabdiff/file_kind.h"
#include "tabdiff/messages.h"

namespace {

constexpr std::size_t copy_block = 1 << 18;

bool fail_with(const char* name, int error, std::FILE* console) {
  say(console, msg::system_reason, name, std::strerror(error));
  return false;
}

bool is_dev_null(const struct stat& status) {
  struct stat null_status = {};
  return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null_status) == 0 &&
         status.st_rdev == null_status.st_rdev;
}

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// A file in the temporary folder, removed at once: it lives as long as the
// descriptor, and nothing is ever left behind.
int nameless_file() {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                        "/tabdiff-XXXXXX";
  const int fd = ::mkstemp(&pattern[0]);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

// Copies everything from source into a nameless file, read as /dev/fd/N.
bool copy_whole(int source, s_side* side, std::FILE* console) {
  side->copy = nameless_file();
  if (side->copy < 0) return fail_with(side->name, errno, console);
  std::vector<char> block(copy_block);
  for (;;) {
    const ssize_t got = ::read(source, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail_with(side->name, errno, console);
    if (got == 0) break;
    if (!write_all(side->copy, block.data(), static_cast<std::size_t>(got))) {
      say(console, msg::cannot_copy_input, side->name, std::strerror(errno));
      return false;
    }
  }
  side->path = "/dev/fd/" + std::to_string(side->copy);
  return true;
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

}  // namespace

// By content; where the content reads whole as both kinds or as neither,
// by the name's extension. Content and name that disagree give no kind:
// a damaged file of the named kind may read whole as the other.
bool tell_kind(s_side* side, std::FILE* console) {
  if (side->path.empty()) return true;
  side->db = Database::create(256);
  if (side->db == nullptr) {
    say(console, msg::out_of_memory, side->name);
    return false;
  }
  const e_content content = classify_content(side->path.c_str(), side->db.get());
  if (content == e_content::out_of_memory) {
    say(console, msg::out_of_memory, side->name);
    return false;
  }
  side->archive_read = content == e_content::archive || content == e_content::both;
  const e_side_kind named = kind_by_name(side->name, e_side_kind::empty);
  if (content == e_content::table_file || content == e_content::archive) {
    side->kind = content == e_content::table_file ? e_side_kind::table_file : e_side_kind::archive;
    if (named == e_side_kind::empty || named == side->kind) return true;
    say(console, side->kind == e_side_kind::table_file ? msg::named_archive : msg::named_table_file,
        side->name);
    return false;
  }
  side->kind = named;
  side->ambiguous = content == e_content::both && named == e_side_kind::empty;
  if (side->kind != e_side_kind::empty || side->ambiguous) return true;
  say(console, msg::no_kind, side->name);
  return false;
}

bool settle_kinds(s_side* a, s_side* b, std::FILE* console) {
  for (s_side* side : {a, b}) {
    const s_side* other = side == a ? b : a;
    if (!side->ambiguous) continue;
    if (other->ambiguous || other->kind == e_side_kind::empty) {
      say(console, msg::both_kinds, side->name);
      return false;
    }
    side->kind = other->kind;
    side->ambiguous = false;
  }
  return true;
}

namespace {

void read_header_table(s_side* side) {
  std::FILE* file = std::fopen(side->path.c_str(), "rb");
  if (file == nullptr) return;
  unsigned char bytes[dbt_header_size];
  if (std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes) {
    const fs_dbtable_header header = decode_table_header(bytes);
    side->has_header = header.f_length != 0 && header.f_tableID != DBTag::free_table;
    side->header_table = header.f_tableID;
  }
  std::fclose(file);
}

bool report_result(const s_side& side, e_file_result result, std::FILE* console) {
  const bool table_file = side.kind == e_side_kind::table_file;
  switch (result) {
    case e_file_result::ok: return true;
    case e_file_result::cannot_open: return fail_with(side.name, errno, console);
    case e_file_result::too_many_records: say(console, msg::too_many_records, side.name); break;
    case e_file_result::out_of_memory: say(console, msg::out_of_memory, side.name); break;
    case e_file_result::damaged:
    case e_file_result::write_failed:
      say(console, table_file ? msg::damaged_table_file : msg::damaged_archive, side.name);
      break;
  }
  return false;
}

}  // namespace

s_side::~s_side() {
  if (copy >= 0) ::close(copy);
}

bool open_side(const char* name, s_side* side, std::FILE* console) {
  side->name = name;
  const bool from_stdin = std::strcmp(name, "-") == 0;
  struct stat status = {};
  if ((from_stdin ? ::fstat(0, &status) : ::stat(name, &status)) != 0) {
    return fail_with(name, errno, console);
  }
  if (S_ISDIR(status.st_mode)) return fail_with(name, EISDIR, console);
  if (is_dev_null(status)) return true;
  const bool terminal = S_ISCHR(status.st_mode) && (from_stdin ? ::isatty(0) : 0) != 0;
  if (S_ISCHR(status.st_mode) && !terminal) {
    say(console, msg::not_a_file, name);
    return false;
  }
  if (S_ISREG(status.st_mode) && !from_stdin) {
    side->path = name;
    side->regular = true;
    return true;
  }
  if (from_stdin) return copy_whole(0, side, console);
  const int source = ::open(name, O_RDONLY);
  if (source < 0) return fail_with(name, errno, console);
  const bool copied = copy_whole(source, side, console);
  ::close(source);
  return copied;
}

bool load_side(s_side* side, std::FILE* console) {
  if (side->path.empty()) return true;  // /dev/null: nothing to compare
  if (side->kind == e_side_kind::archive) {
    return report_result(*side, side->archive_read ? e_file_result::ok : e_file_result::damaged, console);
  }
  side->db.reset();  // what the archive reading left
  side->db = Database::create(256);
  if (side->db == nullptr) {
    say(console, msg::out_of_memory, side->name);
    return false;
  }
  read_header_table(side);
  errno = 0;
  return report_result(*side, side->db->load_dbt_file(side->path.c_str()), console);
}

bool same_bytes(const s_side& a, const s_side& b) {
  struct stat first_status = {};
  struct stat second_status = {};
  if (!a.regular || !b.regular || ::stat(a.path.c_str(), &first_status) != 0 ||
      ::stat(b.path.c_str(), &second_status) != 0 || first_status.st_size != second_status.st_size) {
    return false;
  }
  std::FILE* first = std::fopen(a.path.c_str(), "rb");
  std::FILE* second = first != nullptr ? std::fopen(b.path.c_str(), "rb") : nullptr;
  bool same = second != nullptr;
  std::vector<char> left(copy_block);
  std::vector<char> right(copy_block);
  while (same) {
    const std::size_t got = std::fread(left.data(), 1, left.size(), first);
    same = std::fread(right.data(), 1, left.size(), second) == got &&
           std::memcmp(left.data(), right.data(), got) == 0 && !std::ferror(first);
    if (got < left.size()) break;
  }
  if (second != nullptr) std::fclose(second);
  if (first != nullptr) std::fclose(first);
  return same;
}
