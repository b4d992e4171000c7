// Archiver and viewer benchmarks: whole runs over many table files, and the
// cost of the listing against writing the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
  for (auto _ : state) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int sink = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(sink, 1);
    close(sink);
    db.debug();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
  per_entry(state, static_cast<int>(db.nb_entry()));
}
BENCHMARK(BM_Listing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
