// Helpers the fuzz targets and the store tests share: scratch files, failing
// loudly, the store's invariants through its public accessors, and archives
// built from lists of entries.
#ifndef TABTOOLS_TESTS_SUPPORT_STORE_CHECKS_H_
#define TABTOOLS_TESTS_SUPPORT_STORE_CHECKS_H_

#include <cstddef>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "store/database.h"

// Reports what went wrong on standard error and aborts, which the fuzzer
// and the replay test both count as a failure.
[[noreturn]] void fuzz_fail(const std::string& what);

// fuzz_fail(what) unless the text is empty or the condition holds. A
// check in a loop passes a plain text, or calls fuzz_fail itself, so that
// no message is built while all is well.
void require(bool condition, const char* what);
void require(bool condition, const std::string& what);
void require_empty(const std::string& fault, const std::string& context);

// A path in this process's scratch folder (in memory where possible),
// which is removed when the process ends.
std::string scratch_path(const std::string& name);
void write_bytes(const std::string& path, const byte* data, std::size_t size);
void write_bytes(const std::string& path, const std::vector<byte>& bytes);
std::vector<byte> read_bytes(const std::string& path);
bool file_exists(const std::string& path);
// A file in the scratch folder kept open for the whole process and
// rewritten in place: an input written again and again then costs no
// open, close or freed pages each time. It stays until the process ends.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name);
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();
  const std::string& name() const { return p_name; }
  const std::string& path() const { return p_path; }
  // Makes size bytes of data the file's bytes.
  void write(const byte* data, std::size_t size);

 private:
  std::string p_name;
  std::string p_path;
  int p_fd;
  std::size_t p_size = 0;
};
// Names of files in the scratch folder, for spotting leftovers.
std::vector<std::string> scratch_files();

// Empty when the invariants hold: all slots ascending, entries below table
// 255 and each with data, free slots of table 255 without data, one slot
// free at least, at least 16 slots.
std::string check_invariants(const Database& db);
// Its two parts: the checks of the list as a whole (its size, a free
// slot, nothing beyond it), and the walk over slots [first, last), each
// slot's order against the one before it from first + 1 on. With a model
// the walk compares each slot with the model's too, from what it read of
// it (compare_store, StepComparison).
class StoreModel;
std::string check_list(const Database& db);
std::string check_slots(const Database& db, const StoreModel* model, dword first, dword last);
// The walk over every slot without the entries' bytes: each slot's tag,
// its order and its entry's length against the model's, cheap enough for
// every step; the bytes themselves are check_slots' part.
std::string check_tags(const Database& db, const StoreModel& model);

// The bytes of the entry at index (empty when there is none).
std::vector<byte> entry_bytes(const Database& db, dword index);

struct s_test_entry {
  byte table;
  word key;
  std::vector<byte> data;
};

// The bytes of an archive holding entries in the order given.
std::vector<byte> archive_image(const std::vector<s_test_entry>& entries);
// Appends one entry's record and its length bytes of data to an archive's
// bytes (whose header's count the caller sets).
void append_archive_entry(std::vector<byte>* image, byte table, word key, const byte* data, word length);

// Puts each tag into db by loading a one-entry archive under the tag's
// source, so any arrangement of tags can be built, equal ones included.
// Each entry holds one byte: the low byte of its key.
void load_tags(Database* db, std::initializer_list<DBTag> tags);

// Tracks the list size: it may only stay or double (any number of times).
class SizeWatch {
 public:
  explicit SizeWatch(dword size) : p_size(size) {}
  // Empty when now is the old size times a power of two.
  std::string check(dword now);

 private:
  dword p_size;
};

// What action printed on standard output.
std::string capture_stdout(const std::function<void()>& action);

// A stream kept in memory, for what a run prints. Its buffer is its own,
// not one the C library allocates: that would cost a fuzz run more than
// the little most runs print.
class MemoryStream {
 public:
  MemoryStream();
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  ~MemoryStream();
  std::FILE* stream() { return p_stream; }
  std::string text();
  // Empties it, so that one stream and its text serve many runs.
  void clear();

 private:
  std::string p_text;
  char p_buffer[4096];
  std::FILE* p_stream;
};

#endif  // TABTOOLS_TESTS_SUPPORT_STORE_CHECKS_H_
