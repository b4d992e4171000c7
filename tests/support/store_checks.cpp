// Scratch files, failure reports, invariant checks and archive images for
// the fuzz targets and the store tests.
#include "tests/support/store_checks.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/little_endian.h"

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

void write_bytes(const std::string& path, const byte* data, std::size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  const bool written = out != nullptr && (size == 0 || std::fwrite(data, 1, size, out) == size);
  if (out == nullptr || std::fclose(out) != 0 || !written) fuzz_fail("cannot write the scratch file " + path);
}

void write_bytes(const std::string& path, const std::vector<byte>& bytes) {
  write_bytes(path, bytes.data(), bytes.size());
}

std::vector<byte> read_bytes(const std::string& path) {
  std::vector<byte> bytes;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return bytes;
  // A regular file's bytes in one read, without growing the vector block
  // by block; then whatever else the file gives.
  struct stat status = {};
  if (::fstat(::fileno(in), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    bytes.resize(static_cast<std::size_t>(status.st_size));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  }
  byte block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) {
    bytes.insert(bytes.end(), block, block + got);
  }
  std::fclose(in);
  return bytes;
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

// The fault of slot i, which holds tag, behind a slot holding previous (any
// value for slot 0), or nullptr; kept apart so that the text is built only
// when something is wrong.
const char* slot_fault(const Database& db, dword i, DBTag tag, DBTag previous) {
  byte probe = 0;
  if (i > 0 && tag.number() < previous.number()) return "a slot is out of order";
  if (i >= db.nb_entry()) {
    if (tag.table() != DBTag::free_table) return "a free slot has a table below 255";
    if (db.select(&probe, i, 1) || db.entry_length(i) != 0) return "a free slot has data";
    return nullptr;
  }
  if (tag.table() == DBTag::free_table) return "an entry has table 255";
  if (!db.select(&probe, i, 1)) return "an entry has no data";
  if (db.entry_table_tag(i) != tag.table()) return "entry_table_tag differs from get_tag";
  return nullptr;
}

}  // namespace

std::string check_invariants(const Database& db) {
  const dword size = db.list_size();
  if (size < 16) return "fewer than 16 slots";
  if (db.nb_entry() >= size) return "no free slot";
  DBTag previous;
  for (dword i = 0; i < size; ++i) {
    const DBTag tag = db.get_tag(i);
    const char* fault = slot_fault(db, i, tag, previous);
    if (fault != nullptr) return std::string(fault) + " (slot " + std::to_string(i) + ")";
    previous = tag;
  }
  if (db.get_tag(size) != DBTag()) return "get_tag beyond the list is not the default tag";
  return "";
}

std::vector<byte> entry_bytes(const Database& db, dword index) {
  std::vector<byte> out(db.entry_length(index));
  if (!out.empty()) db.select(out.data(), index, static_cast<word>(out.size()));
  return out;
}

std::vector<byte> archive_image(const std::vector<s_test_entry>& entries) {
  std::vector<byte> out(dba_header_size, 0);
  put_u32(out.data(), static_cast<dword>(entries.size()));
  for (const s_test_entry& e : entries) {
    byte record[dba_entry_size] = {e.table, 0};
    put_u16(record + 2, e.key);
    put_u16(record + 4, static_cast<word>(e.data.size()));
    out.insert(out.end(), record, record + dba_entry_size);
    out.insert(out.end(), e.data.begin(), e.data.end());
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
