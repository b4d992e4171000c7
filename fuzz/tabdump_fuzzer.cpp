// Fuzz target: tabdump on any file bytes with any text table, in every
// format, whole or one table or one key; whenever the text format ends
// with status 0 and no note, converting its dump (and packing it, for an
// archive of that one table) gives the file back.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/store_checks.h"
#include "store/database.h"
#include "tabconv/tabconv.h"
#include "tabdump/input_file.h"
#include "tabdump/tabdump.h"
#include "tabpack/tabpack.h"

namespace {

struct s_run {
  int status;
  std::string dump;
  std::string messages;
};

// Whether every line of messages is a note, which leaves the status 0.
bool only_notes(const std::string& messages) {
  for (std::size_t start = 0; start < messages.size();) {
    const std::size_t end = messages.find('\n', start);
    const std::string line = messages.substr(start, end - start);
    if (line.find(": note: ") == std::string::npos) return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

s_run dump(const std::string& file, const std::string& text_table, e_dump_format format,
           e_file_kind kind, int table = -1, long long key = -1) {
  s_dump_options options;
  options.format = format;
  options.kind = kind;
  options.table = table;
  options.key = key;
  options.file = file.c_str();
  options.text_tables.push_back(text_table.c_str());
  MemoryStream out;
  MemoryStream console;
  const int status = run_dump(options, out.stream(), console.stream());
  require(status == 0 || status == 1, "exit status " + std::to_string(status));
  s_run run{status, out.text(), console.text()};
  require(status == 0 || !run.messages.empty(), "status 1 without a message");
  require(status == 1 || only_notes(run.messages), "a message with status 0");
  return run;
}

int pack(const std::string& archive, const std::string& table_file) {
  std::string words[] = {"tabpack", archive, table_file};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data()};
  int status = 1;
  capture_stdout([&] { status = tabpack_main(3, argv); });
  return status;
}

// The converted dump, packed where the file is an archive, is the file.
void check_round_trip(const std::string& file, const std::string& text, bool archive) {
  const std::string dumped = scratch_path("dumped.txt");
  const std::string converted = scratch_path("converted.dbt");
  write_bytes(dumped, reinterpret_cast<const byte*>(text.data()), text.size());
  MemoryStream console;
  require(run_conversion(dumped.c_str(), converted.c_str(), false, console.stream()) == 0,
          "the dump does not convert: " + console.text());
  std::string rebuilt = converted;
  if (archive) {
    rebuilt = scratch_path("packed.dba");
    require(pack(rebuilt, converted) == 0, "the converted dump does not pack");
  }
  require(read_bytes(rebuilt) == read_bytes(file), "the round trip changed the file");
  std::remove(dumped.c_str());
  std::remove(converted.c_str());
  std::remove(rebuilt.c_str());
}

// Whether the round trip is meant to hold: a table file, or an archive of
// one table (the dump of an archive of more tables holds hex lines too).
bool one_table(const std::string& file, e_file_kind kind, bool* archive) {
  s_input input;
  MemoryStream console;
  require(load_input(file.c_str(), kind, &input, console.stream()), "the file no longer loads");
  *archive = input.kind == e_file_kind::archive;
  for (dword i = 1; i < input.nb_entry(); ++i) {
    if (input.entry_table(i) != input.entry_table(0)) return false;
  }
  return true;
}

}  // namespace

// The first byte picks the file's name and kind option, the next two the
// length of the file bytes; the text table is the rest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static const char* const names[] = {"input.dbt", "input.dba", "input.bin"};
  static const e_file_kind kinds[] = {e_file_kind::by_content, e_file_kind::table_file,
                                      e_file_kind::archive};
  const std::size_t length = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
  const std::string file = scratch_path(names[data[0] % 3]);
  const std::string text_table = scratch_path("fields.txt");
  write_bytes(file, data + 3, length);
  write_bytes(text_table, data + 3 + length, size - 3 - length);
  const e_file_kind kind = kinds[(data[0] / 3) % 3];
  for (e_dump_format format : {e_dump_format::csv, e_dump_format::json, e_dump_format::jsonl,
                               e_dump_format::hex}) {
    dump(file, text_table, format, kind);
  }
  // The first byte's high bits pick a table and a key, for one record.
  for (e_dump_format format : {e_dump_format::csv, e_dump_format::jsonl, e_dump_format::text}) {
    dump(file, text_table, format, kind, data[0] >> 5, data[0] >> 6);
  }
  const s_run text = dump(file, text_table, e_dump_format::text, kind);
  bool archive = false;
  // A note says the text table went unused: the dump is then hex lines.
  if (text.status == 0 && text.messages.empty() && one_table(file, kind, &archive)) {
    check_round_trip(file, text.dump, archive);
  }
  std::remove(file.c_str());
  std::remove(text_table.c_str());
  require(scratch_files().empty(), "a file was left in the scratch folder");
  return 0;
}
