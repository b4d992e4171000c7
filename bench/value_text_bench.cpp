// The shortest text of FLOATs, as the dump writes them: values like the
// dump benchmark's table (whole parts of up to five digits and two
// decimals), small fractions, integers, and random bit patterns.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "texttable/value_text.h"

namespace {

constexpr int nb_values = 1 << 16;

std::uint32_t bits_of(float value) { return float_to_bits(value); }

std::vector<std::uint32_t> make_values(int kind) {
  std::vector<std::uint32_t> values;
  std::mt19937 random(7);
  for (int k = 0; k < nb_values; ++k) {
    switch (kind) {
      case 0: values.push_back(bits_of(static_cast<float>(k) * 0.25f + 0.1f)); break;
      case 1: values.push_back(bits_of(static_cast<float>(random() % 100000) / 100000.0f)); break;
      case 2: values.push_back(bits_of(static_cast<float>(random() % 10000000))); break;
      default: values.push_back(static_cast<std::uint32_t>(random())); break;
    }
  }
  return values;
}

// Writes each value's quick text in turn, one after another in a block as
// the dump writes them (texts written at one place over and over make the
// time hinge on where that place lies against the tables read); reports
// nanoseconds per value.
void BM_QuickFloat(benchmark::State& state) {
  const std::vector<std::uint32_t> values = make_values(static_cast<int>(state.range(0)));
  std::vector<char> block(std::size_t{1} << 16);
  char* const last = block.data() + block.size() - quick_float_bytes;
  for (auto _ : state) {
    std::size_t nb_bytes = 0;
    char* out = block.data();
    for (std::uint32_t bits : values) {
      char* end = put_quick_float(bits, out);
      if (end != nullptr) {
        nb_bytes += static_cast<std::size_t>(end - out);
        out = end < last ? end : block.data();
      }
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(nb_bytes);
  }
  const char* const labels[] = {"table values", "fractions", "integers", "random bits"};
  state.SetLabel(labels[state.range(0)]);
  state.counters["per_value"] = benchmark::Counter(static_cast<double>(nb_values),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QuickFloat)->DenseRange(0, 3, 1);

}  // namespace

BENCHMARK_MAIN();
