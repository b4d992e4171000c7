// Converter throughput on a text table of a million lines, beside `wc -l` on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tabconv/tabconv.h"

namespace {

constexpr int data_lines = 1000000;

const char* const texts[] = {"Data to convert     ", "No tabs in string   ",
                             "Using constant str  ", "Iron sword          "};

// Writes the usage example's six fields with a million data lines of varied
// values, a few of them constants as in the example. Returns its path.
std::filesystem::path bench_folder() {
  return std::filesystem::temp_directory_path() / "tabtools_tabconv_bench";
}

std::string table_path() {
  static const std::string path = [] {
    const std::filesystem::path folder = bench_folder();
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "table.txt").string();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) std::abort();
    std::fputs("BYTE;INT;WORD;TINY;STRING 20;FLOAT;\nTABLEID 4\n"
               "CONSTR=2\nHELLO=8\nANOTHERSTR=27\n<ENDSTRING>\n// generated\n",
               out);
    std::mt19937 random(1);
    for (int i = 0; i < data_lines; ++i) {
      const unsigned r = random();
      if (r % 50 == 0) {
        std::fprintf(out, "HELLO; %u; CONSTR; %d;%s;%u.%02u;\n", r % 10000,
                     static_cast<int>(r % 256) - 128, texts[r % 4], r % 100, r % 97);
      } else {
        std::fprintf(out, "%5u; %u;%6u;%4d;%s;%u.%02u;\n", r % 256, r % 100000, r % 65536,
                     static_cast<int>(r % 256) - 128, texts[r % 4], r % 1000, r % 97);
      }
    }
    if (std::fclose(out) != 0) std::abort();
    return file;
  }();
  return path;
}

void set_throughput(benchmark::State& state, const std::string& path) {
  const auto bytes = static_cast<double>(std::filesystem::file_size(path));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["MB/s"] =
      benchmark::Counter(bytes / 1e6 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// Converts the table into output as often as the framework asks.
void convert_repeatedly(benchmark::State& state, const std::string& output) {
  const std::string input = table_path();
  std::FILE* quiet = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    if (run_conversion(input.c_str(), output.c_str(), false, quiet) != 0) {
      state.SkipWithError("conversion failed");
      break;
    }
  }
  std::fclose(quiet);
  set_throughput(state, input);
}

// The whole job: a table file written beside the text table and renamed.
void BM_tabconv(benchmark::State& state) {
  convert_repeatedly(state,
                     (std::filesystem::path(table_path()).parent_path() / "table.dbt").string());
}

// The same conversion into /dev/null, without the file system's share.
void BM_tabconv_to_null(benchmark::State& state) { convert_repeatedly(state, "/dev/null"); }

void BM_wc_lines(benchmark::State& state) {
  const std::string input = table_path();
  const std::string command = "wc -l < '" + input + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("wc -l failed");
      break;
    }
  }
  set_throughput(state, input);
}

BENCHMARK(BM_tabconv)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_tabconv_to_null)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_wc_lines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

// The generated files take some 90 MB; they go when the run ends.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  std::filesystem::remove_all(bench_folder(), error);
  return 0;
}
