// Converter throughput on a text table of a million lines, measured beside
// `wc -l`, sqlite3's .import of the same rows, with many constants beside
// few, with -warn, and on one thread beside several: each comparison a ratio
// taken in one run. The cost of the warnings is measured on the programs
// themselves against an earlier build's tabconv named by TABCONV_BEFORE: a
// table with nothing to warn about, and one with a warning on every line,
// with -nowarn and with every warning printed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tabconv/tabconv.h"

namespace {

constexpr int data_lines = 1000000;
constexpr int constant_lines = 200000;
constexpr int small_lines = 10000;

const char* const texts[] = {"Data to convert     ", "No tabs in string   ",
                             "Using constant str  ", "Iron sword          "};

std::filesystem::path bench_folder() {
  // One folder per process: several benchmark runs may share the machine.
  return std::filesystem::temp_directory_path() /
         ("tabtools_tabconv_bench_" + std::to_string(getpid()));
}

std::string bench_file(const char* name) { return (bench_folder() / name).string(); }

std::FILE* create(const std::string& path) {
  std::filesystem::create_directories(bench_folder());
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::abort();
  return out;
}

void close(std::FILE* out) {
  if (std::fclose(out) != 0) std::abort();
}

// The usage example's six fields with varied values, a few of them
// constants as in the example. With byte_over, every BYTE is 256 or more:
// one warning on every line.
void write_rows(std::FILE* out, int lines, unsigned byte_over = 0) {
  std::mt19937 random(1);
  for (int i = 0; i < lines; ++i) {
    const unsigned r = random();
    if (r % 50 == 0 && byte_over == 0) {
      std::fprintf(out, "HELLO; %u; CONSTR; %d;%s;%u.%02u;\n", r % 10000,
                   static_cast<int>(r % 256) - 128, texts[r % 4], r % 100, r % 97);
    } else {
      std::fprintf(out, "%5u; %u;%6u;%4d;%s;%u.%02u;\n", r % 256 + byte_over, r % 100000,
                   r % 65536, static_cast<int>(r % 256) - 128, texts[r % 4], r % 1000, r % 97);
    }
  }
}

std::string make_table(const char* name, int lines, unsigned byte_over = 0) {
  const std::string path = bench_file(name);
  std::FILE* out = create(path);
  std::fputs("BYTE;INT;WORD;TINY;STRING 20;FLOAT;\nTABLEID 4\n"
             "CONSTR=2\nHELLO=8\nANOTHERSTR=27\n<ENDSTRING>\n// generated\n",
             out);
  write_rows(out, lines, byte_over);
  std::fputs("<ENDDATA>\n", out);
  close(out);
  return path;
}

const std::string& table_path() {
  static const std::string path = make_table("table.txt", data_lines);
  return path;
}

// The same rows alone, for sqlite3 to import.
const std::string& rows_path() {
  static const std::string path = [] {
    const std::string file = bench_file("rows.txt");
    std::FILE* out = create(file);
    write_rows(out, data_lines);
    close(out);
    return file;
  }();
  return path;
}

// Every number value ends in a word that starts like the constants' names
// but is none of them, so each value is searched for every name.
std::string make_constant_table(const char* name, int constants) {
  const std::string path = bench_file(name);
  std::FILE* out = create(path);
  std::fputs("BYTE;INT;WORD;TINY;STRING 20;FLOAT;\nTABLEID 5\n", out);
  for (int i = 0; i < constants; ++i) std::fprintf(out, "MONSTER_%03d=%d\n", i, i);
  std::fputs("<ENDSTRING>\n", out);
  std::mt19937 random(2);
  for (int i = 0; i < constant_lines; ++i) {
    const unsigned r = random();
    std::fprintf(out, "%u MONSTER_X; %u MONSTER_;%u MONSTER_1;%d MONSTER;%s;%u.%02u MONSTER_99;\n",
                 r % 256, r % 100000, r % 65536, static_cast<int>(r % 256) - 128, texts[r % 4],
                 r % 1000, r % 97);
  }
  close(out);
  return path;
}

using converter = int (*)(const char*, const char*, bool, std::FILE*);

bool convert(converter run, const std::string& input, const std::string& output) {
  std::FILE* quiet = std::fopen("/dev/null", "w");
  const bool done = run(input.c_str(), output.c_str(), false, quiet) == 0;
  std::fclose(quiet);
  return done;
}

double seconds_of(const std::function<bool()>& job, bool* failed) {
  const auto start = std::chrono::steady_clock::now();
  if (!job()) *failed = true;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs first and second alternately, once each per iteration, and reports
// their median times and the ratio of the medians (first over second).
void compare(benchmark::State& state, const std::function<bool()>& first,
             const std::function<bool()>& second) {
  std::vector<double> firsts;
  std::vector<double> seconds;
  bool failed = false;
  for (auto _ : state) {
    firsts.push_back(seconds_of(first, &failed));
    seconds.push_back(seconds_of(second, &failed));
    if (failed) {
      state.SkipWithError("a run failed");
      return;
    }
  }
  state.counters["first_ms"] = median(firsts) * 1e3;
  state.counters["second_ms"] = median(seconds) * 1e3;
  state.counters["ratio"] = median(firsts) / median(seconds);
}

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string output_path() { return bench_file("table.dbt"); }

std::function<bool()> converting(converter run, const std::string& input) {
  return [run, input] { return convert(run, input, output_path()); };
}

std::function<bool()> counting_lines() {
  return [] { return shell("wc -l < '" + table_path() + "' > /dev/null"); };
}

// tabconv to a file against `wc -l` on the same table: ratio <= 6 is the bar.
void BM_tabconv_over_wc(benchmark::State& state) {
  compare(state, converting(run_conversion, table_path()), counting_lines());
}

// sqlite3 importing the same rows into a new database file against tabconv:
// ratio >= 25 is the bar. Skipped without sqlite3.
void BM_sqlite_import_over_tabconv(benchmark::State& state) {
  if (!shell("command -v sqlite3 > /dev/null")) {
    state.SkipWithError("sqlite3 is not installed");
    return;
  }
  const std::string database = bench_file("rows.db");
  const std::string script = bench_file("import.sql");
  std::FILE* out = create(script);
  std::fprintf(out, "CREATE TABLE t(a,b,c,d,e,f,g);\n.mode csv\n.separator ;\n.import %s t\n",
               rows_path().c_str());
  close(out);
  const auto importing = [database, script] {
    std::filesystem::remove(database);
    return shell("sqlite3 '" + database + "' < '" + script + "'");
  };
  compare(state, importing, converting(run_conversion, table_path()));
}

// 200 constants against 3 on the same worst-case rows: ratio <= 1.5 is the bar.
void BM_constants_200_over_3(benchmark::State& state) {
  static const std::string many = make_constant_table("many.txt", 200);
  static const std::string few = make_constant_table("few.txt", 3);
  compare(state, converting(run_conversion, many), converting(run_conversion, few));
}

int convert_warning(const char* input, const char* output, bool, std::FILE* console) {
  s_tabconv_options options;
  options.warn = true;
  return run_conversion(input, output, options, console);
}

int convert_plain(const char* input, const char* output, bool, std::FILE* console) {
  return run_conversion(input, output, s_tabconv_options{}, console);
}

// -warn on a table with nothing to warn about against the plain conversion:
// ratio <= 1.3 is the bar.
void BM_warn_over_plain(benchmark::State& state) {
  compare(state, converting(convert_warning, table_path()),
          converting(convert_plain, table_path()));
}

int convert_line_by_line(const char* input, const char* output, bool, std::FILE* console) {
  s_tabconv_options options;
  options.chunk_bytes = 0;
  return run_conversion(input, output, options, console);
}

// The data lines on one thread, line by line, against the chunks on several.
void BM_one_thread_over_several(benchmark::State& state) {
  compare(state, converting(convert_line_by_line, table_path()),
          converting(convert_plain, table_path()));
}

// ---- The warnings' cost, on the programs ----

// A tabconv program run on input into the bench folder's table file, its
// standard output to /dev/null and its standard error to errors. True for
// status 0.
bool run_program(const std::string& program, const std::string& input,
                 const std::vector<std::string>& options, const std::string& errors) {
  const std::string output = output_path();
  std::vector<const char*> argv = {program.c_str(), input.c_str(), output.c_str()};
  for (const std::string& option : options) argv.push_back(option.c_str());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    const int log = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (quiet < 0 || log < 0 || dup2(quiet, 1) < 0 || dup2(log, 2) < 0) _exit(2);
    execv(program.c_str(), const_cast<char* const*>(argv.data()));
    _exit(2);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

std::function<bool()> running(const std::string& program, const std::string& input,
                              const std::vector<std::string>& options) {
  const std::string errors = bench_file("errors.txt");
  return [program, input, options, errors] { return run_program(program, input, options, errors); };
}

const std::string& warned_table_path() {
  static const std::string path = make_table("warned.txt", data_lines, 256);
  return path;
}

// The earlier build's tabconv, or "" (the comparison is skipped).
std::string before_program(benchmark::State& state) {
  const char* path = std::getenv("TABCONV_BEFORE");
  if (path == nullptr || access(path, X_OK) != 0) {
    state.SkipWithError("set TABCONV_BEFORE to an earlier build's tabconv");
    return "";
  }
  return path;
}

// A table with nothing to warn about, as converted today against before:
// ratio <= 1.05 is the bar.
void BM_clean_over_before(benchmark::State& state) {
  const std::string before = before_program(state);
  if (before.empty()) return;
  compare(state, running(TABCONV_PATH, table_path(), {}), running(before, table_path(), {}));
}

// A warning on every line, with -nowarn, against the same table before
// (where warnings were off by default): ratio <= 1.05 is the bar.
void BM_warned_nowarn_over_before(benchmark::State& state) {
  const std::string before = before_program(state);
  if (before.empty()) return;
  compare(state, running(TABCONV_PATH, warned_table_path(), {"-nowarn"}),
          running(before, warned_table_path(), {}));
}

// The same with -warn, a million warnings written to a file: ratio <= 2 is
// the bar.
void BM_warned_warn_over_before(benchmark::State& state) {
  const std::string before = before_program(state);
  if (before.empty()) return;
  compare(state, running(TABCONV_PATH, warned_table_path(), {"-warn"}),
          running(before, warned_table_path(), {}));
}

// Peak memory of a conversion in a process of its own, in kB.
long peak_kilobytes(const std::string& input) {
  const pid_t child = fork();
  if (child == 0) _exit(convert(run_conversion, input, "/dev/null") ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || status != 0) return -1;
  return usage.ru_maxrss;
}

// The same converter's peak memory on 10,000 lines and on 1,000,000.
void BM_peak_memory(benchmark::State& state) {
  static const std::string small = make_table("small.txt", small_lines);
  long small_kb = 0;
  long large_kb = 0;
  for (auto _ : state) {
    small_kb = peak_kilobytes(small);
    large_kb = peak_kilobytes(table_path());
  }
  if (small_kb < 0 || large_kb < 0) state.SkipWithError("a conversion failed");
  state.counters["small_kB"] = static_cast<double>(small_kb);
  state.counters["large_kB"] = static_cast<double>(large_kb);
}

void set_throughput(benchmark::State& state, const std::string& path) {
  const auto bytes = static_cast<double>(std::filesystem::file_size(path));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["MB/s"] =
      benchmark::Counter(bytes / 1e6 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void convert_repeatedly(benchmark::State& state, const std::string& output) {
  const std::string& input = table_path();
  for (auto _ : state) {
    if (!convert(run_conversion, input, output)) {
      state.SkipWithError("conversion failed");
      break;
    }
  }
  set_throughput(state, input);
}

// The whole job: a table file written beside the text table and renamed.
void BM_tabconv(benchmark::State& state) { convert_repeatedly(state, output_path()); }

// The same conversion into /dev/null, without the file system's share.
void BM_tabconv_to_null(benchmark::State& state) { convert_repeatedly(state, "/dev/null"); }

void BM_wc_lines(benchmark::State& state) {
  const std::function<bool()> count = counting_lines();
  for (auto _ : state) {
    if (!count()) {
      state.SkipWithError("wc -l failed");
      break;
    }
  }
  set_throughput(state, table_path());
}

// Throughput alone, then each comparison a fixed number of interleaved runs.
BENCHMARK(BM_tabconv)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_tabconv_to_null)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_wc_lines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_tabconv_over_wc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK(BM_sqlite_import_over_tabconv)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_constants_200_over_3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_warn_over_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_one_thread_over_several)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_peak_memory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_clean_over_before)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK(BM_warned_nowarn_over_before)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(15);
BENCHMARK(BM_warned_warn_over_before)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(15);

}  // namespace

// The generated files take some 200 MB; they go when the run ends.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  std::filesystem::remove_all(bench_folder(), error);
  return 0;
}
