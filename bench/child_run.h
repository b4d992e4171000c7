// Running a program in a child process, as a user runs it: its wall time,
// its peak resident memory and its exit status.
#ifndef TABTOOLS_BENCH_CHILD_RUN_H_
#define TABTOOLS_BENCH_CHILD_RUN_H_

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

struct s_child_run {
  double seconds;
  double peak_bytes;
  int status;  // the exit status; -1 when the child did not run or end by itself
  bool ok() const { return status == 0; }
};

// Runs words (the program's path first) with its standard output sent to
// output: the wall time and the peak resident memory the kernel counted.
inline s_child_run run_child(const std::vector<std::string>& words, const std::string& output) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  const bool waited = spawned == 0 && wait4(pid, &status, 0, &usage) == pid;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), static_cast<double>(usage.ru_maxrss) * 1024.0,
          waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

#endif  // TABTOOLS_BENCH_CHILD_RUN_H_
