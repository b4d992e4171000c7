// tabdump against tabpeek on one archive of a million entries: each format's
// dump with the archive's text tables, to a file, beside the listing, as a
// ratio; the dump of the archive read from a pipe against from a file; and
// the dump on every CPU against pinned to one beside busy copies of itself.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/run_quietly.h"
#include "common/little_endian.h"
#include "tabdump/tabdump.h"
#include "tabpack/tabpack.h"
#include "tabpeek/tabpeek.h"

namespace {

constexpr int nb_entries = 1000000;
constexpr int records_per_table = 50000;
constexpr int record_length = 33;  // BYTE;INT;WORD;TINY;STRING 20;FLOAT;

std::filesystem::path bench_folder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / "tabtools_dump_bench";
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder;
}

std::string in_folder(const std::string& name) { return (bench_folder() / name).string(); }

// Record k of a table: every field type with values that change from record to record.
void make_record(int k, unsigned char* record) {
  record[0] = static_cast<unsigned char>(k % 256);
  put_u32(record + 1, static_cast<std::uint32_t>(k * 37 - 500000));
  put_u16(record + 5, static_cast<std::uint16_t>(k % 65536));
  record[7] = static_cast<unsigned char>(k % 200 - 100);
  char text[21] = {};
  std::snprintf(text, sizeof text, "Item number %-8d", k);
  std::memcpy(record + 8, text, sizeof text);
  const float value = static_cast<float>(k) * 0.25f + 0.1f;
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  put_u32(record + 29, bits);
}

// One table file and one text table per table ID; returns the table files.
std::vector<std::string> make_tables(std::vector<std::string>* text_tables) {
  std::vector<std::string> paths;
  std::vector<unsigned char> image(8 + records_per_table * record_length);
  for (int table = 0; table * records_per_table < nb_entries; ++table) {
    put_u16(image.data(), record_length);
    image[2] = static_cast<unsigned char>(table);
    for (int k = 0; k < records_per_table; ++k) make_record(k, &image[8 + k * record_length]);
    const std::string path = in_folder("t" + std::to_string(table) + ".dbt");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), out);
    std::fclose(out);
    paths.push_back(path);
    const std::string text = in_folder("t" + std::to_string(table) + ".txt");
    out = std::fopen(text.c_str(), "wb");
    std::fprintf(out, "BYTE;INT;WORD;TINY;STRING 20;FLOAT;\nTABLEID %d\n<ENDSTRING>\n", table);
    std::fclose(out);
    text_tables->push_back(text);
  }
  return paths;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The archive of the table files, and the dump's words for it: format
// ("csv" into a folder, one file per table; "csv1" one table of them), the
// archive, its text tables.
std::vector<std::string> dump_words(const std::string& format, const std::string& archive,
                                    benchmark::State& state) {
  std::vector<std::string> texts;
  std::vector<std::string> packed = make_tables(&texts);
  packed.insert(packed.begin(), {"tabpack", archive});
  if (run_quietly(tabpack_main, packed, "/dev/null") != 0) state.SkipWithError("tabpack failed");
  std::vector<std::string> words = {"tabdump", "--format=" + format, archive};
  if (format == "csv") {
    std::filesystem::create_directories(in_folder("csv"));
    words.push_back("--output-dir=" + in_folder("csv"));
  } else if (format == "csv1") {
    words[1] = "--format=csv";
    words.push_back("--table=3");
  }
  words.insert(words.end(), texts.begin(), texts.end());
  return words;
}

const char* const formats[] = {"csv", "text", "json", "jsonl", "hex", "csv1"};

// While it lives, the calling thread (and the threads it starts) runs on
// one CPU only, as a program pinned to one core does.
class OneCore {
 public:
  explicit OneCore(bool pin) : p_pinned(pin && ::sched_getaffinity(0, sizeof p_saved, &p_saved) == 0) {
    if (!p_pinned) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &p_saved)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ::sched_setaffinity(0, sizeof one, &one);
  }
  ~OneCore() {
    if (p_pinned) ::sched_setaffinity(0, sizeof p_saved, &p_saved);
  }

 private:
  cpu_set_t p_saved;
  bool p_pinned;
};

// Each iteration lists the archive and dumps it, timing both, on all the
// cores the process may use or (second argument 1) on one; the counter
// "ratio" is the dump's median time over the listing's (the goal: at most 2).
void BM_DumpAgainstPeek(benchmark::State& state) {
  const std::string archive = in_folder("bench.dba");
  const std::vector<std::string> words = dump_words(formats[state.range(0)], archive, state);
  const std::string listing = in_folder("listing.txt");
  const std::string dump = in_folder("dump.out");
  std::vector<double> peek_seconds;
  std::vector<double> dump_seconds;
  const OneCore pinned(state.range(1) == 1);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (run_quietly(tabpeek_main, {"tabpeek", archive}, listing.c_str()) != 0) {
      state.SkipWithError("tabpeek failed");
    }
    peek_seconds.push_back(seconds_since(start));
    start = std::chrono::steady_clock::now();
    if (run_quietly(tabdump_main, words, dump.c_str()) != 0) state.SkipWithError("tabdump failed");
    dump_seconds.push_back(seconds_since(start));
  }
  state.SetLabel(std::string(formats[state.range(0)]) + (state.range(1) == 1 ? " one core" : " all cores"));
  state.counters["peek_ms"] = median(peek_seconds) * 1000;
  state.counters["dump_ms"] = median(dump_seconds) * 1000;
  state.counters["ratio"] = median(dump_seconds) / median(peek_seconds);
}
BENCHMARK(BM_DumpAgainstPeek)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {0, 1}})
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

// Copies the file at path into the pipe's end fd in blocks of 128 KiB, as cat
// does, then closes it.
void feed_pipe(const std::string& path, int fd) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  std::vector<char> block(1 << 17);
  for (std::size_t got; in != nullptr && (got = std::fread(block.data(), 1, block.size(), in)) > 0;) {
    for (std::size_t at = 0; at < got;) {
      const ssize_t put = ::write(fd, block.data() + at, got - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
  }
  if (in != nullptr) std::fclose(in);
  ::close(fd);
}

// Each iteration dumps the archive (JSON Lines) read from its file and read
// from a pipe that another thread fills; "ratio" is the pipe's median time
// over the file's (the goal: at most 1.2).
void BM_DumpPipeAgainstFile(benchmark::State& state) {
  const std::string archive = in_folder("bench.dba");
  std::vector<std::string> words = dump_words("jsonl", archive, state);
  const std::string dump = in_folder("dump.jsonl");
  std::vector<double> file_seconds;
  std::vector<double> pipe_seconds;
  for (auto _ : state) {
    words[2] = archive;
    auto start = std::chrono::steady_clock::now();
    if (run_quietly(tabdump_main, words, dump.c_str()) != 0) state.SkipWithError("tabdump failed");
    file_seconds.push_back(seconds_since(start));
    int ends[2];
    if (::pipe(ends) != 0) state.SkipWithError("no pipe");
    words[2] = "/dev/fd/" + std::to_string(ends[0]);
    start = std::chrono::steady_clock::now();
    std::thread writer(feed_pipe, archive, ends[1]);
    if (run_quietly(tabdump_main, words, dump.c_str()) != 0) state.SkipWithError("tabdump failed");
    writer.join();
    pipe_seconds.push_back(seconds_since(start));
    ::close(ends[0]);
  }
  state.counters["file_ms"] = median(file_seconds) * 1000;
  state.counters["pipe_ms"] = median(pipe_seconds) * 1000;
  state.counters["ratio"] = median(pipe_seconds) / median(file_seconds);
}
BENCHMARK(BM_DumpPipeAgainstFile)->Iterations(9)->Unit(benchmark::kMillisecond);

// The threads of this process now, from /proc.
int threads_now() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  int threads = 0;
  char line[256];
  while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "Threads: %d", &threads) == 1) break;
  }
  if (status != nullptr) std::fclose(status);
  return threads;
}

// copies child processes, each dumping the archive over and over into an
// output of its own, each in a process group of its own until stopped.
class BusyDumps {
 public:
  BusyDumps(int copies, const std::vector<std::string>& words) {
    for (int i = 0; i < copies; ++i) {
      std::vector<std::string> own = words;
      const std::string name = "busy" + std::to_string(i);
      for (std::string& word : own) {
        if (word.rfind("--output-dir=", 0) == 0) {
          std::filesystem::create_directories(in_folder(name));
          word = "--output-dir=" + in_folder(name);
        }
      }
      const pid_t looper = fork();
      if (looper == 0) {
        setpgid(0, 0);
        const std::string output = in_folder(name + ".out");
        for (;;) run_quietly(tabdump_main, own, output.c_str());
      }
      if (looper > 0) p_loopers.push_back(looper);
    }
    // Every copy under way before the first measured run.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  BusyDumps(const BusyDumps&) = delete;
  BusyDumps& operator=(const BusyDumps&) = delete;
  ~BusyDumps() {
    for (const pid_t looper : p_loopers) ::kill(-looper, SIGKILL);
    for (const pid_t looper : p_loopers) ::waitpid(looper, nullptr, 0);
  }

 private:
  std::vector<pid_t> p_loopers;
};

// Beside 8 busy copies of itself, the dump (json, or csv through
// --output-dir) on every CPU against the same dump pinned to one, turn
// about: "ratio" is the median of the first over the second (the goal: at
// most 1.05), "most_threads" the threads the process had at most while a
// measured dump ran (bounded whatever the load).
void BM_LoadedAllCoresOverOneCore(benchmark::State& state) {
  const std::string archive = in_folder("bench.dba");
  const std::vector<std::string> words = dump_words(state.range(0) == 0 ? "json" : "csv", archive, state);
  const std::string dump = in_folder("loaded.out");
  const int before = threads_now();
  std::vector<double> all_seconds;
  std::vector<double> one_seconds;
  std::atomic<int> most_threads{0};
  std::atomic<bool> watching{true};
  std::thread watcher([&] {
    while (watching) {
      most_threads = std::max(most_threads.load(), threads_now() - before - 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  {
    const BusyDumps busy(8, words);
    for (auto _ : state) {
      for (const bool pin : {false, true}) {
        const OneCore pinned(pin);
        const auto start = std::chrono::steady_clock::now();
        if (run_quietly(tabdump_main, words, dump.c_str()) != 0) state.SkipWithError("tabdump failed");
        (pin ? one_seconds : all_seconds).push_back(seconds_since(start));
      }
    }
  }
  watching = false;
  watcher.join();
  state.SetLabel(state.range(0) == 0 ? "json" : "csv --output-dir");
  state.counters["all_ms"] = median(all_seconds) * 1000;
  state.counters["one_ms"] = median(one_seconds) * 1000;
  state.counters["ratio"] = median(all_seconds) / median(one_seconds);
  state.counters["most_threads"] = most_threads.load();
}
BENCHMARK(BM_LoadedAllCoresOverOneCore)->DenseRange(0, 1, 1)->Iterations(11)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
