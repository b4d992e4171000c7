// Store benchmarks: single inserts and removals as the store grows, sorting,
// and listings of archives whose tags repeat or come in reverse, by the
// store's copying load and by tabpeek as it runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/run_quietly.h"
#include "common/little_endian.h"
#include "store/database.h"
#include "tabpeek/tabpeek.h"

namespace {

// Inserts n entries of one table one by one, then removes them all by tag,
// front first; reports the time per operation.
void BM_InsertThenRemove(benchmark::State& state) {
  const dword n = static_cast<dword>(state.range(0));
  const byte data[16] = {};
  std::vector<DBTag> tags(n);
  for (auto _ : state) {
    Database db(256);
    for (dword i = 0; i < n; ++i) tags[i] = db.insert(static_cast<byte>(i % 200), data, sizeof data);
    for (dword i = 0; i < n; ++i) db.remove(tags[i]);
    benchmark::DoNotOptimize(db.nb_entry());
  }
  state.counters["per_op"] = benchmark::Counter(static_cast<double>(2 * n),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InsertThenRemove)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);

// One insert and one remove in a store of n entries of tables 1 to 200,
// the new entry going to table t: 0 puts it in front of every slot, 100 in
// the middle of the list.
void BM_InsertRemoveOne(benchmark::State& state) {
  const dword n = static_cast<dword>(state.range(0));
  const byte table = static_cast<byte>(state.range(1));
  const byte data[16] = {};
  Database db(256);
  for (dword i = 0; i < n; ++i) db.insert(static_cast<byte>(1 + i % 200), data, sizeof data);
  for (auto _ : state) {
    const DBTag tag = db.insert(table, data, sizeof data);
    db.remove(tag);
  }
  state.counters["per_op"] = benchmark::Counter(2,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InsertRemoveOne)->Args({60000, 0})->Args({60000, 100});

// Sorting a list that is already in order: one pass over its slots.
void BM_SortSorted(benchmark::State& state) {
  const dword n = static_cast<dword>(state.range(0));
  const byte data[4] = {};
  Database db(n + 1);
  db.default_source(0);
  for (dword i = 0; i < n; ++i) db.insert(static_cast<byte>(i / 60000), data, sizeof data);
  for (auto _ : state) db.sort_list();
  state.counters["per_slot"] = benchmark::Counter(static_cast<double>(db.list_size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SortSorted)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

std::string bench_path(const std::string& name) {
  // One folder per run: other runs of this benchmark may go on beside it.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tabtools_store_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

// An archive of the given tags (table, key), each entry 8 bytes.
void write_archive(const std::string& path, const std::vector<std::pair<byte, word>>& tags) {
  std::vector<byte> image(dba_header_size, 0);
  put_u32(image.data(), static_cast<dword>(tags.size()));
  for (const auto& [table, key] : tags) {
    byte record[dba_entry_size + 8] = {table, 0};
    put_u16(record + 2, key);
    put_u16(record + 4, 8);
    image.insert(image.end(), record, record + sizeof record);
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(image.data(), 1, image.size(), out);
  std::fclose(out);
}

// n distinct tags in ascending order, 60,000 keys per table.
std::vector<std::pair<byte, word>> ascending_tags(dword n) {
  std::vector<std::pair<byte, word>> tags;
  for (dword i = 0; i < n; ++i) tags.emplace_back(static_cast<byte>(i / 60000), static_cast<word>(i % 60000));
  return tags;
}

// The store's copying load of the archive as source 1 and its listing, to a file.
double list_archive(const std::string& archive, const std::string& listing) {
  const auto start = std::chrono::steady_clock::now();
  Database db(256);
  db.load_dba_file(archive.c_str(), 1);
  with_stdout_to(listing.c_str(), [&] { db.debug(); return 0; });
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// tabpeek itself, in process: an ascending archive is listed straight from
// the file, any other is loaded in place, sorted and listed.
double peek_archive(const std::string& archive, const std::string& listing) {
  const auto start = std::chrono::steady_clock::now();
  run_quietly(tabpeek_main, {"tabpeek", archive}, listing.c_str());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

using t_lister = double (*)(const std::string& archive, const std::string& listing);

// Lists an archive of the given shape and a sorted archive of as many
// distinct entries in each iteration, both by list; reports both and their
// ratio.
void race_sorted(benchmark::State& state, const std::vector<std::pair<byte, word>>& tags,
                 t_lister list = list_archive) {
  const std::string shaped = bench_path("shaped.dba");
  const std::string sorted = bench_path("sorted.dba");
  write_archive(shaped, tags);
  write_archive(sorted, ascending_tags(static_cast<dword>(tags.size())));
  const std::string listing = bench_path("listing.txt");
  // The first listing of a process pays for its heap and the listing
  // file's first pages: neither side is timed at it.
  list(shaped, listing);
  list(sorted, listing);
  double shaped_total = 0, sorted_total = 0;
  bool sorted_first = false;
  std::vector<double> ratios;
  for (auto _ : state) {
    // Turn about, so that neither side always meets the other's leftovers.
    const double b = sorted_first ? list(sorted, listing) : 0;
    const double a = list(shaped, listing);
    const double s = sorted_first ? b : list(sorted, listing);
    sorted_total += s;
    sorted_first = !sorted_first;
    shaped_total += a;
    ratios.push_back(a / s);
    state.SetIterationTime(a);
  }
  // On a shared machine a single slow listing moves the ratio of the sums;
  // the middle ratio of the pairs does not.
  std::sort(ratios.begin(), ratios.end());
  const double runs = static_cast<double>(state.iterations());
  const double entries = static_cast<double>(tags.size());
  state.counters["sorted_ms"] = 1000 * sorted_total / runs;
  state.counters["ns_entry"] = 1e9 * shaped_total / runs / entries;
  state.counters["sorted_ns_entry"] = 1e9 * sorted_total / runs / entries;
  state.counters["x_sorted"] = shaped_total / sorted_total;
  state.counters["x_sorted_median"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

// Every tag twice: a saved archive of 50,000 entries, and behind it the
// same archive again, as a second load into a store holding it leaves them.
void BM_ListEveryTagTwice(benchmark::State& state) {
  std::vector<std::pair<byte, word>> tags = ascending_tags(50000);
  const std::vector<std::pair<byte, word>> again = tags;
  tags.insert(tags.end(), again.begin(), again.end());
  race_sorted(state, tags);
}
BENCHMARK(BM_ListEveryTagTwice)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// 40,000 entries in descending tag order, one of the tags twice.
void BM_ListDescendingOneRepeat(benchmark::State& state) {
  std::vector<std::pair<byte, word>> tags = ascending_tags(39999);
  tags.insert(tags.begin() + 20000, tags[20000]);
  std::reverse(tags.begin(), tags.end());
  race_sorted(state, tags);
}
BENCHMARK(BM_ListDescendingOneRepeat)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

enum class e_shape { sorted, distinct, twice, thrice, keys_8, keys_100 };

// n tags in random order: distinct ones, each of n / 2 or n / 3 tags as
// often as it goes, or drawn from 8 or 100 tags. Tables and keys are
// spread so that the listing's tags vary in every byte the store sorts by.
std::vector<std::pair<byte, word>> shaped_tags(dword n, e_shape shape) {
  std::vector<std::pair<byte, word>> tags = ascending_tags(n);
  std::mt19937 random(7);
  const dword repeat = shape == e_shape::twice ? 2 : shape == e_shape::thrice ? 3 : 1;
  const dword pool = shape == e_shape::keys_8 ? 8 : shape == e_shape::keys_100 ? 100 : 0;
  for (dword i = 0; i < n; ++i) {
    const dword tag = pool != 0 ? static_cast<dword>(random()) % pool * 40009 : i / repeat;
    tags[i] = {static_cast<byte>(tag >> 16), static_cast<word>(tag)};
  }
  if (shape != e_shape::sorted) std::shuffle(tags.begin(), tags.end(), random);
  return tags;
}

// Listing of range(0) entries of shape range(1) against a sorted listing of
// as many entries, both by list: ns per entry of both and their ratio.
void race_shape(benchmark::State& state, t_lister list) {
  const dword n = static_cast<dword>(state.range(0));
  const e_shape shape = static_cast<e_shape>(state.range(1));
  race_sorted(state, shaped_tags(n, shape), list);
}

// Every shape at 1M and 4M entries.
void every_shape(benchmark::internal::Benchmark* race) {
  race->ArgsProduct({{1 << 20, 1 << 22}, {0, 1, 2, 3, 4, 5}})
      ->ArgNames({"n", "shape"})
      ->UseManualTime()
      ->Iterations(7)
      ->Unit(benchmark::kMillisecond);
}

// The store's copying load and listing on both sides.
void BM_ListShape(benchmark::State& state) { race_shape(state, list_archive); }
BENCHMARK(BM_ListShape)->Apply(every_shape);

// The same race run by tabpeek as it is: the sorted side is listed from
// the mapped file without a store, the shaped side loaded in place and
// sorted.
void BM_TabpeekShape(benchmark::State& state) { race_shape(state, peek_archive); }
BENCHMARK(BM_TabpeekShape)->Apply(every_shape);

}  // namespace

BENCHMARK_MAIN();
