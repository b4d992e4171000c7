// Store benchmarks: single inserts and removals as the store grows, and sorting.
#include <benchmark/benchmark.h>

#include <vector>

#include "store/database.h"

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

}  // namespace

BENCHMARK_MAIN();
