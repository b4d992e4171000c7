// Fuzz target: tabdiff on pairs of inputs, with or without a text table.
// Every run ends with status 0, 1 or 2; the two orders agree on trouble and
// on a difference; a file that reads whole compares 0 with itself and with
// the store's own copy of it, and never else than 2 once it is cut short.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "common/table_format.h"
#include "tests/support/store_checks.h"
#include "store/database.h"
#include "tabdiff/tabdiff.h"

namespace {

struct s_pair {
  std::string first;
  std::string second;
  std::string text_table;  // empty: none
};

struct s_run {
  int status;
  std::string out;
};

s_run diff(const s_pair& files, const std::string& a, const std::string& b) {
  s_diff_options options;
  options.old_file = a.c_str();
  options.new_file = b.c_str();
  if (!files.text_table.empty()) options.text_tables.push_back(files.text_table.c_str());
  MemoryStream out;
  MemoryStream console;
  const int status = run_diff(options, out.stream(), console.stream());
  require(status == 0 || status == 1 || status == 2, "exit status " + std::to_string(status));
  s_run run{status, out.text()};
  require(status != 2 || run.out.empty(), "a verdict after trouble: " + run.out);
  require(status != 2 || !console.text().empty(), "trouble without a message");
  return run;
}

// A run without differences writes its summary line alone.
void require_no_lines(const s_run& run, const std::string& what) {
  require(run.status == 0, what + " differ: " + run.out);
  require(std::count(run.out.begin(), run.out.end(), '\n') == 1, what + " give lines: " + run.out);
}

// The records as the store writes them back: the same records, whatever
// order and reserved bytes the file had.
void check_rewritten(const s_pair& files, const std::string& path) {
  Database db(256);
  if (db.load_dba_file(path.c_str(), 1) != e_file_result::ok) return;
  const std::string copy = scratch_path("copy.dba");
  require(db.save_dba_file(copy.c_str(), 1) == e_file_result::ok, "the copy was not written");
  require_no_lines(diff(files, path, copy), "an archive and its copy");
  std::remove(copy.c_str());
}

// The bytes an archive's announced entries take; what follows them is not
// read.
std::size_t archive_extent(const std::string& bytes) {
  const byte* p = reinterpret_cast<const byte*>(bytes.data());
  std::size_t end = dba_header_size;
  for (dword left = get_u32(p); left > 0 && end + dba_entry_size <= bytes.size(); --left) {
    end += dba_entry_size + get_u16(p + end + 4);
  }
  return end;
}

// Cut where the file no longer reads whole as its kind: anywhere in an
// archive's entries, inside the header or a record of a table file.
void check_cut(const s_pair& files, const std::string& path, const std::string& bytes,
               std::size_t at, bool archive) {
  const std::size_t whole = archive ? std::min(archive_extent(bytes), bytes.size()) : bytes.size();
  if (whole == 0) return;
  std::size_t cut = at % whole;
  if (!archive && cut >= dbt_header_size) {
    const unsigned length = decode_table_header(reinterpret_cast<const byte*>(bytes.data())).f_length;
    if (length == 0 || (cut - dbt_header_size) % length == 0) return;
  }
  const std::string short_path = scratch_path(archive ? "short.dba" : "short.dbt");
  write_bytes(short_path, reinterpret_cast<const byte*>(bytes.data()), cut);
  require(diff(files, short_path, path).status == 2, "a cut file compared");
  require(diff(files, path, short_path).status == 2, "a cut file compared");
  std::remove(short_path.c_str());
}

}  // namespace

// The first byte: bit 0 names the first file .dba (else .dbt), bit 1 the
// second, bit 2 gives the text table. Then the two files' lengths, two
// bytes each, the files, and the text table.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::size_t first = std::min<std::size_t>(data[1] | data[2] << 8, size - 5);
  const std::size_t second = std::min<std::size_t>(data[3] | data[4] << 8, size - 5 - first);
  const bool first_archive = (data[0] & 1) != 0;
  const std::string a = scratch_path(first_archive ? "a.dba" : "a.dbt");
  const std::string b = scratch_path((data[0] & 2) != 0 ? "b.dba" : "b.dbt");
  s_pair files;
  files.first.assign(reinterpret_cast<const char*>(data + 5), first);
  files.second.assign(reinterpret_cast<const char*>(data + 5 + first), second);
  write_bytes(a, data + 5, first);
  write_bytes(b, data + 5 + first, second);
  if ((data[0] & 4) != 0) {
    files.text_table = scratch_path("fields.txt");
    write_bytes(files.text_table, data + 5 + first + second, size - 5 - first - second);
  }
  const s_run forward = diff(files, a, b);
  const s_run backward = diff(files, b, a);
  require(forward.status == backward.status, "the two orders disagree");
  const s_run self = diff(files, a, a);
  require(self.status != 1, "a file differs from itself");
  if (forward.status != 2) require_no_lines(self, "a file and itself");
  if (self.status == 0) {
    if (first_archive) check_rewritten(files, a);
    check_cut(files, a, files.first, data[1] ^ data[3], first_archive);
  }
  for (const std::string& path : {a, b, files.text_table}) {
    if (!path.empty()) std::remove(path.c_str());
  }
  require(scratch_files().empty(), "a file was left in the scratch folder");
  return 0;
}
