// Archiver and viewer benchmarks: whole runs over many table files, and the
// cost of the listing against writing the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/run_quietly.h"
#include "store/database.h"
#include "tabpack/tabpack.h"
#include "tabpeek/tabpeek.h"

namespace {

constexpr int records_per_file = 5000;
constexpr int record_length = 33;

std::filesystem::path bench_folder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / "tabtools_pack_bench";
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder;
}

// Writes the table files for entries records, 5,000 per file, one table
// ID per file; returns their paths.
std::vector<std::string> make_tables(int entries) {
  std::vector<std::string> paths;
  std::vector<unsigned char> image(8 + records_per_file * record_length, 0x41);
  for (int file = 0; file * records_per_file < entries; ++file) {
    const int count = std::min(records_per_file, entries - file * records_per_file);
    image[0] = record_length;
    image[1] = 0;
    image[2] = static_cast<unsigned char>(file % 200);
    for (int i = 3; i < 8; ++i) image[i] = 0;
    const std::string path = (bench_folder() / ("t" + std::to_string(file) + ".dbt")).string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(image.data(), 1, 8 + std::size_t(count) * record_length, out);
    std::fclose(out);
    paths.push_back(path);
  }
  return paths;
}

std::string archive_path() { return (bench_folder() / "bench.dba").string(); }
std::string listing_path() { return (bench_folder() / "listing.txt").string(); }

void per_entry(benchmark::State& state, int entries) {
  state.counters["per_entry"] = benchmark::Counter(static_cast<double>(entries),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Tabpack(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  std::vector<std::string> words = make_tables(entries);
  words.insert(words.begin(), {"tabpack", archive_path()});
  for (auto _ : state) {
    if (run_quietly(tabpack_main, words, "/dev/null") != 0) state.SkipWithError("tabpack failed");
  }
  per_entry(state, entries);
}
BENCHMARK(BM_Tabpack)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The check that an existing archive reads whole before tabpack replaces
// it: one pass over the file, part of every BM_Tabpack run above.
void BM_ArchiveCheck(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  std::vector<std::string> words = make_tables(entries);
  words.insert(words.begin(), {"tabpack", archive_path()});
  run_quietly(tabpack_main, words, "/dev/null");
  for (auto _ : state) {
    if (!Database::is_dba_file(archive_path().c_str())) state.SkipWithError("not an archive");
  }
  per_entry(state, entries);
}
BENCHMARK(BM_ArchiveCheck)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Tabpeek(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  std::vector<std::string> words = make_tables(entries);
  words.insert(words.begin(), {"tabpack", archive_path()});
  run_quietly(tabpack_main, words, "/dev/null");
  for (auto _ : state) {
    if (run_quietly(tabpeek_main, {"tabpeek", archive_path()}, listing_path().c_str()) != 0) {
      state.SkipWithError("tabpeek failed");
    }
  }
  per_entry(state, entries);
}
BENCHMARK(BM_Tabpeek)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Writing the listing's bytes, already formatted, to the same file: the
// floor that the listing is measured against.
void BM_WriteListingBytes(benchmark::State& state) {
  std::vector<char> bytes;
  {
    std::FILE* in = std::fopen(listing_path().c_str(), "rb");
    if (in == nullptr) {
      state.SkipWithError("run BM_Tabpeek first");
      return;
    }
    char block[1 << 16];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) bytes.insert(bytes.end(), block, block + n);
    std::fclose(in);
  }
  const std::string copy = (bench_folder() / "listing_copy.txt").string();
  for (auto _ : state) {
    std::FILE* out = std::fopen(copy.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_WriteListingBytes)->Unit(benchmark::kMillisecond);

// The listing alone, from a loaded store, against the bytes above.
void BM_Listing(benchmark::State& state) {
  Database db(256);
  db.load_dba_file(archive_path().c_str(), 1);
  const std::string out = (bench_folder() / "listing_only.txt").string();
  for (auto _ : state) with_stdout_to(out.c_str(), [&] { db.debug(); return 0; });
  per_entry(state, static_cast<int>(db.nb_entry()));
}
BENCHMARK(BM_Listing)->Unit(benchmark::kMillisecond);

std::uintmax_t total_size(const std::vector<std::string>& paths) {
  std::uintmax_t total = 0;
  for (const std::string& p : paths) total += std::filesystem::file_size(p);
  return total;
}

// Times a program against cat of the same bytes, one after the other, and
// reports both, their ratio, and the program's peak memory (maxrss of the
// child) against the size of memory_reference. Every iteration runs both
// twice: replacing the outputs of the last run, as a user's next run does,
// and writing them anew after removing them ("fresh"), since replacing
// costs each writer differently: a rename over a large file can wait for
// the write-back that ext4 starts then, a truncation does less.
void race_cat(benchmark::State& state, const std::vector<std::string>& program,
              const std::vector<std::string>& cat_inputs, const std::string& program_output,
              const std::vector<std::string>& outputs, const std::string& memory_reference) {
  std::vector<std::string> cat = {"/bin/cat"};
  cat.insert(cat.end(), cat_inputs.begin(), cat_inputs.end());
  const std::string copy = (bench_folder() / "cat_copy").string();
  run_child(cat, copy);
  double tool = 0, plain = 0, tool_fresh = 0, plain_fresh = 0, peak = 0;
  for (auto _ : state) {
    const s_child_run c = run_child(cat, copy);
    const s_child_run t = run_child(program, program_output);
    std::filesystem::remove(copy);
    const s_child_run cf = run_child(cat, copy);
    for (const std::string& output : outputs) std::filesystem::remove(output);
    const s_child_run tf = run_child(program, program_output);
    if (!c.ok() || !t.ok() || !cf.ok() || !tf.ok()) state.SkipWithError("a child run failed");
    plain += c.seconds;
    tool += t.seconds;
    plain_fresh += cf.seconds;
    tool_fresh += tf.seconds;
    peak = std::max({peak, t.peak_bytes, tf.peak_bytes});
    state.SetIterationTime(t.seconds);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["tool_ms"] = 1000 * tool / runs;
  state.counters["cat_ms"] = 1000 * plain / runs;
  state.counters["x_cat"] = tool / plain;
  state.counters["fresh_tool_ms"] = 1000 * tool_fresh / runs;
  state.counters["fresh_cat_ms"] = 1000 * plain_fresh / runs;
  state.counters["x_cat_fresh"] = tool_fresh / plain_fresh;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["x_size"] = peak / static_cast<double>(std::filesystem::file_size(memory_reference));
}

// tabpack of 200 table files of 5,000 records into an archive, against
// cat of the table files to a file; memory against the archive's size.
void BM_TabpackAgainstCat(benchmark::State& state) {
  std::vector<std::string> tables = make_tables(1000000);
  std::vector<std::string> words = {TABPACK_PATH, archive_path()};
  words.insert(words.end(), tables.begin(), tables.end());
  run_child(words, "/dev/null");
  state.counters["input_MB"] = static_cast<double>(total_size(tables)) / 1e6;
  race_cat(state, words, tables, "/dev/null", {archive_path()}, archive_path());
}
BENCHMARK(BM_TabpackAgainstCat)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// tabpeek of that 1M-entry archive to a file, against cat of the archive.
void BM_TabpeekAgainstCat(benchmark::State& state) {
  std::vector<std::string> tables = make_tables(1000000);
  std::vector<std::string> pack = {TABPACK_PATH, archive_path()};
  pack.insert(pack.end(), tables.begin(), tables.end());
  run_child(pack, "/dev/null");
  race_cat(state, {TABPEEK_PATH, archive_path()}, {archive_path()}, listing_path(), {listing_path()},
           archive_path());
}
BENCHMARK(BM_TabpeekAgainstCat)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same against an ascending archive whose keys leave gaps (every
// other one), so that no two entries count on by one: listed from the
// file walked twice instead of from runs.
void BM_TabpeekGappedAgainstCat(benchmark::State& state) {
  const std::string path = (bench_folder() / "gapped.dba").string();
  // Written a table at a time: a child started from this process counts
  // the most memory this process ever held in its own peak.
  std::FILE* out = std::fopen(path.c_str(), "wb");
  const unsigned char header[16] = {0x40, 0x42, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // 1,000,000
  std::fwrite(header, 1, sizeof header, out);
  std::vector<unsigned char> image;
  for (int table = 0; table < 200; ++table) {
    image.clear();
    for (int i = 0; i < records_per_file; ++i) {
      const int key = 2 * i;
      const unsigned char entry[6] = {static_cast<unsigned char>(table), 0, static_cast<unsigned char>(key),
                                      static_cast<unsigned char>(key >> 8), record_length, 0};
      image.insert(image.end(), entry, entry + 6);
      image.insert(image.end(), record_length, 0x41);
    }
    std::fwrite(image.data(), 1, image.size(), out);
  }
  std::fclose(out);
  race_cat(state, {TABPEEK_PATH, path}, {path}, listing_path(), {listing_path()}, path);
}
BENCHMARK(BM_TabpeekGappedAgainstCat)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
