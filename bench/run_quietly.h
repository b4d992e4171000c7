// Running a program's entry in process with its standard output in a file.
#ifndef TABTOOLS_BENCH_RUN_QUIETLY_H_
#define TABTOOLS_BENCH_RUN_QUIETLY_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// Runs program(argc, argv) on words with standard output sent to output;
// returns its status.
template <typename Main>
int run_quietly(Main program, std::vector<std::string> words, const char* output) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  std::fflush(stdout);
  const int saved = dup(1);
  const int sink = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(sink, 1);
  close(sink);
  const int status = program(static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return status;
}

#endif  // TABTOOLS_BENCH_RUN_QUIETLY_H_
