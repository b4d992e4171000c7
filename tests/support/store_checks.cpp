// Scratch files, failure reports, invariant checks and archive images for
// the fuzz targets and the store tests.
#include "tests/support/store_checks.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/little_endian.h"
#include "tests/support/store_model.h"

namespace {

constexpr char folder_prefix[] = "tabtools_fuzz_";

std::filesystem::path scratch_base() {
  std::error_code error;
  const std::filesystem::path shm = "/dev/shm";
  return std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
}

std::filesystem::path scratch_root() {
  return scratch_base() / (folder_prefix + std::to_string(::getpid()));
}

// A fuzz process that crashed, timed out or left through the fuzzer's own
// exit ran no exit handler; the next one removes the folders of the dead.
void remove_stale_folders() {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(scratch_base(), error)) {
    const std::string name = item.path().filename().string();
    if (name.rfind(folder_prefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + sizeof folder_prefix - 1, nullptr, 10);
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove_all(item.path(), ignored);
  }
}

const std::filesystem::path& scratch_folder() {
  static const std::filesystem::path folder = [] {
    remove_stale_folders();
    const std::filesystem::path p = scratch_root();
    std::error_code error;
    std::filesystem::create_directories(p, error);
    if (error) fuzz_fail("cannot create the scratch folder " + p.string());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_root(), ignored);
    });
    return p;
  }();
  return folder;
}

}  // namespace

void fuzz_fail(const std::string& what) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

void require(bool condition, const char* what) {
  if (!condition) fuzz_fail(what);
}

void require(bool condition, const std::string& what) {
  if (!condition) fuzz_fail(what);
}

void require_empty(const std::string& fault, const std::string& context) {
  if (!fault.empty()) fuzz_fail(context + ": " + fault);
}

std::string scratch_path(const std::string& name) { return (scratch_folder() / name).string(); }

namespace {

// Writes all size bytes at offset, through interruptions and short writes.
bool write_all(int fd, const byte* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t put = ::pwrite(fd, data, size, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
    offset += put;
  }
  return true;
}

}  // namespace

// Through the system's calls, not stdio: a stream would allocate a buffer
// for every file, and the fuzz runs write and read many small ones.
void write_bytes(const std::string& path, const byte* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const bool written = fd >= 0 && write_all(fd, data, size, 0);
  if (fd < 0 || ::close(fd) != 0 || !written) fuzz_fail("cannot write the scratch file " + path);
}

void write_bytes(const std::string& path, const std::vector<byte>& bytes) {
  write_bytes(path, bytes.data(), bytes.size());
}

std::vector<byte> read_bytes(const std::string& path) {
  std::vector<byte> bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  // Room for a regular file's bytes and one more, so that two reads end
  // it; room grows for whatever else the file gives.
  struct stat status = {};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  bytes.resize((regular ? static_cast<std::size_t>(status.st_size) : 4095) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(have);
  return bytes;
}

ScratchFile::ScratchFile(const std::string& name)
    : p_name(name), p_path(scratch_path(name)),
      p_fd(::open(p_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (p_fd < 0) fuzz_fail("cannot create the scratch file " + p_path);
}

ScratchFile::~ScratchFile() { ::close(p_fd); }

void ScratchFile::write(const byte* data, std::size_t size) {
  bool written = write_all(p_fd, data, size, 0);
  if (written && size < p_size) written = ::ftruncate(p_fd, static_cast<off_t>(size)) == 0;
  if (!written) fuzz_fail("cannot write the scratch file " + p_path);
  p_size = size;
}

bool file_exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// One listing kept open and read again from its start: opening the folder
// anew for every check would cost a fuzz run more than some of its
// conversions.
std::vector<std::string> scratch_files() {
  static DIR* const listing = ::opendir(scratch_folder().c_str());
  if (listing == nullptr) fuzz_fail("cannot list the scratch folder " + scratch_folder().string());
  std::vector<std::string> names;
  ::rewinddir(listing);
  while (const dirent* item = ::readdir(listing)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

namespace {

// Room for any entry's bytes, allocated once: no allocation per slot, and no
// stack array that the sanitizer marks and clears on every call.
byte entry_room[65535];

const char* free_slot_fault(const Database& db, dword i, DBTag tag) {
  byte probe = 0;
  if (tag.table() != DBTag::free_table) return "a free slot has a table below 255";
  if (db.select(&probe, i, 1) || db.entry_length(i) != 0) return "a free slot has data";
  return nullptr;
}

// Reads the entry's bytes into entry_room and their count into *length, so
// that a comparison with the model asks the store for them no second time.
const char* entry_fault(const Database& db, dword i, DBTag tag, word* length) {
  if (tag.table() == DBTag::free_table) return "an entry has table 255";
  *length = db.entry_length(i);
  if (!db.select(entry_room, i, *length)) return "an entry has no data";
  if (db.entry_table_tag(i) != tag.table()) return "entry_table_tag differs from get_tag";
  return nullptr;
}

// The fault of slot i, which holds tag, behind a slot holding previous
// (tag 0 where the walk starts), or nullptr; kept apart so that the text
// is built only when something is wrong.
const char* slot_fault(const Database& db, dword i, DBTag tag, DBTag previous, word* length) {
  if (tag.number() < previous.number()) return "a slot is out of order";
  return i < db.nb_entry() ? entry_fault(db, i, tag, length) : free_slot_fault(db, i, tag);
}

bool matches_model(const StoreModel& model, dword i, DBTag tag, word length) {
  const StoreModel::s_slot& slot = model.slots()[i];
  if (tag != slot.tag) return false;
  if (!slot.used()) return true;
  const StoreModel::s_bytes expected = model.data(i);
  return length == expected.size && (length == 0 || std::memcmp(entry_room, expected.data, length) == 0);
}

std::string model_difference(const StoreModel& model, dword i, DBTag tag) {
  const DBTag expected = model.slots()[i].tag;
  if (tag != expected) {
    return "slot " + std::to_string(i) + " has tag " + std::to_string(tag.number()) + ", expected " +
           std::to_string(expected.number());
  }
  return "slot " + std::to_string(i) + " holds other bytes";
}

}  // namespace

std::string check_slots(const Database& db, const StoreModel* model, dword first, dword last) {
  DBTag previous;
  for (dword i = first; i < last; ++i) {
    const DBTag tag = db.get_tag(i);
    word length = 0;
    const char* fault = slot_fault(db, i, tag, i > first ? previous : DBTag(0), &length);
    if (fault != nullptr) return std::string(fault) + " (slot " + std::to_string(i) + ")";
    if (model != nullptr && !matches_model(*model, i, tag, length)) return model_difference(*model, i, tag);
    previous = tag;
  }
  return "";
}

std::string check_tags(const Database& db, const StoreModel& model) {
  const dword size = db.list_size();
  DBTag previous(0);
  for (dword i = 0; i < size; ++i) {
    const DBTag tag = db.get_tag(i);
    const StoreModel::s_slot& slot = model.slots()[i];
    const word expected = slot.used() ? model.data(i).size : 0;
    if (tag.number() < previous.number()) return "a slot is out of order (slot " + std::to_string(i) + ")";
    if (tag != slot.tag) return model_difference(model, i, tag);
    if (db.entry_length(i) != expected) return "slot " + std::to_string(i) + " has another length";
    previous = tag;
  }
  return "";
}

std::string check_list(const Database& db) {
  if (db.list_size() < 16) return "fewer than 16 slots";
  if (db.nb_entry() >= db.list_size()) return "no free slot";
  if (db.get_tag(db.list_size()) != DBTag()) return "get_tag beyond the list is not the default tag";
  return "";
}

std::string check_invariants(const Database& db) {
  const std::string fault = check_list(db);
  return fault.empty() ? check_slots(db, nullptr, 0, db.list_size()) : fault;
}

std::vector<byte> entry_bytes(const Database& db, dword index) {
  std::vector<byte> out(db.entry_length(index));
  if (!out.empty()) db.select(out.data(), index, static_cast<word>(out.size()));
  return out;
}

void append_archive_entry(std::vector<byte>* image, byte table, word key, const byte* data, word length) {
  byte record[dba_entry_size] = {table, 0};
  put_u16(record + 2, key);
  put_u16(record + 4, length);
  image->insert(image->end(), record, record + dba_entry_size);
  image->insert(image->end(), data, data + length);
}

std::vector<byte> archive_image(const std::vector<s_test_entry>& entries) {
  std::vector<byte> out(dba_header_size, 0);
  put_u32(out.data(), static_cast<dword>(entries.size()));
  for (const s_test_entry& e : entries) {
    append_archive_entry(&out, e.table, e.key, e.data.data(), static_cast<word>(e.data.size()));
  }
  return out;
}

void load_tags(Database* db, std::initializer_list<DBTag> tags) {
  const std::string path = scratch_path("load_tags.dba");
  for (const DBTag tag : tags) {
    write_bytes(path, archive_image({{tag.table(), tag.key(), {static_cast<byte>(tag.key())}}}));
    require(db->load_dba_file(path.c_str(), tag.source()) == e_file_result::ok, "load_tags: load failed");
  }
  std::remove(path.c_str());
}

std::string SizeWatch::check(dword now) {
  dword expected = p_size;
  while (expected < now && expected <= 0x7FFFFFFFu) expected *= 2;
  if (expected != now) {
    return "list size went from " + std::to_string(p_size) + " to " + std::to_string(now);
  }
  p_size = now;
  return "";
}

// Into one memory file kept for every capture: a file made, read and
// removed per capture would cost a fuzz run more than the listing.
std::string capture_stdout(const std::function<void()>& action) {
  static const int sink = ::memfd_create("stdout", MFD_CLOEXEC);
  std::fflush(stdout);
  const int saved = ::dup(1);
  require(saved >= 0 && sink >= 0 && ::ftruncate(sink, 0) == 0 && ::lseek(sink, 0, SEEK_SET) == 0,
          "cannot redirect standard output");
  ::dup2(sink, 1);
  action();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  const off_t size = ::lseek(sink, 0, SEEK_CUR);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  require(size >= 0 && ::pread(sink, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()),
          "cannot read the captured output");
  return text;
}

namespace {

ssize_t append_to_text(void* text, const char* bytes, std::size_t size) {
  static_cast<std::string*>(text)->append(bytes, size);
  return static_cast<ssize_t>(size);
}

}  // namespace

MemoryStream::MemoryStream()
    : p_stream(fopencookie(&p_text, "w", cookie_io_functions_t{nullptr, append_to_text, nullptr, nullptr})) {
  require(p_stream != nullptr && std::setvbuf(p_stream, p_buffer, _IOFBF, sizeof p_buffer) == 0,
          "no memory stream");
}

MemoryStream::~MemoryStream() { std::fclose(p_stream); }

std::string MemoryStream::text() {
  std::fflush(p_stream);
  return p_text;
}

void MemoryStream::clear() {
  std::fflush(p_stream);
  std::clearerr(p_stream);
  p_text.clear();
}
