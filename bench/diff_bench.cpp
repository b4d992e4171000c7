// tabdiff against tabpeek on archives of a million entries, each program
// run as a user runs it: two archives with 1% of the records changed, and
// two identical ones (two files of the same bytes), against tabpeek's
// listing of one; tabdiff's peak memory against the two files' size.
// Goals: changed at most 2x the listing, identical at most 1.2x, memory at
// most 1.5x the two files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "common/little_endian.h"

namespace {

constexpr int nb_entries = 1000000;
constexpr int nb_tables = 20;
constexpr int record_length = 33;  // BYTE;INT;WORD;TINY;STRING 20;FLOAT;
constexpr int changed_every = 100;

std::string in_folder(const std::string& name) {
  static const std::filesystem::path folder = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / "tabtools_diff_bench";
    std::filesystem::create_directories(p);
    return p;
  }();
  return (folder / name).string();
}

// Record k of a table; `changed` alters its INT and its text.
void put_record(int k, bool changed, unsigned char* p) {
  p[0] = static_cast<unsigned char>(k);
  put_u32(p + 1, static_cast<std::uint32_t>(k * 7 + (changed ? 1 : 0)));
  put_u16(p + 5, static_cast<std::uint16_t>(k));
  p[7] = static_cast<unsigned char>(k % 100);
  std::memset(p + 8, 0, 21);
  std::snprintf(reinterpret_cast<char*>(p + 8), 21, "%s %d", changed ? "Changed" : "Record", k);
  put_u32(p + 29, 0x3F800000u + static_cast<std::uint32_t>(k));
}

// An archive as the archiver writes it: every change_every-th record
// changed when `changed`.
void write_archive(const std::string& path, bool changed) {
  std::vector<unsigned char> bytes(16 + std::size_t{nb_entries} * (6 + record_length));
  put_u32(bytes.data(), nb_entries);
  unsigned char* p = bytes.data() + 16;
  const int per_table = nb_entries / nb_tables;
  for (int i = 0; i < nb_entries; ++i, p += 6 + record_length) {
    p[0] = static_cast<unsigned char>(i / per_table);
    p[1] = 0;
    put_u16(p + 2, static_cast<std::uint16_t>(i % per_table));
    put_u16(p + 4, record_length);
    put_record(i % per_table, changed && i % changed_every == 7, p + 6);
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

std::vector<std::string> write_text_tables() {
  std::vector<std::string> paths;
  for (int table = 0; table < nb_tables; ++table) {
    paths.push_back(in_folder("t" + std::to_string(table) + ".txt"));
    std::FILE* out = std::fopen(paths.back().c_str(), "wb");
    std::fprintf(out, "BYTE;INT;WORD;TINY;STRING 20;FLOAT;\nTABLEID %d\n<ENDSTRING>\n"
                      "// kind; value; serial; part; name; weight\n", table);
    std::fclose(out);
  }
  return paths;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each iteration lists OLD with tabpeek and compares with tabdiff, one
// after the other; the counters give the medians and their ratio.
void race_peek(benchmark::State& state, bool changed, bool text_tables) {
  const std::string old_path = in_folder("old.dba");
  const std::string new_path = in_folder(changed ? "new.dba" : "same.dba");
  write_archive(old_path, false);
  write_archive(new_path, changed);
  std::vector<std::string> diff = {TABDIFF_PATH, old_path, new_path};
  if (text_tables) {
    const std::vector<std::string> texts = write_text_tables();
    diff.insert(diff.end(), texts.begin(), texts.end());
  }
  const std::vector<std::string> peek = {TABPEEK_PATH, old_path};
  std::vector<double> peek_seconds;
  std::vector<double> diff_seconds;
  double peak = 0;
  for (auto _ : state) {
    const s_child_run listing = run_child(peek, in_folder("listing.txt"));
    const s_child_run compared = run_child(diff, in_folder("diff.txt"));
    if (!listing.ok() || compared.status != (changed ? 1 : 0)) state.SkipWithError("a run failed");
    peek_seconds.push_back(listing.seconds);
    diff_seconds.push_back(compared.seconds);
    peak = std::max(peak, compared.peak_bytes);
    state.SetIterationTime(compared.seconds);
  }
  const double files = static_cast<double>(std::filesystem::file_size(old_path) +
                                           std::filesystem::file_size(new_path));
  state.counters["peek_ms"] = median(peek_seconds) * 1000;
  state.counters["diff_ms"] = median(diff_seconds) * 1000;
  state.counters["ratio"] = median(diff_seconds) / median(peek_seconds);
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["x_files"] = peak / files;
}

void BM_ChangedAgainstPeek(benchmark::State& state) { race_peek(state, true, true); }
BENCHMARK(BM_ChangedAgainstPeek)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChangedAsBytesAgainstPeek(benchmark::State& state) { race_peek(state, true, false); }
BENCHMARK(BM_ChangedAsBytesAgainstPeek)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdenticalAgainstPeek(benchmark::State& state) { race_peek(state, false, true); }
BENCHMARK(BM_IdenticalAgainstPeek)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
