// send_signals PID SIGNAL COUNT: sends signal number SIGNAL to the stopped
// process PID once (COUNT 1) or twice (COUNT 2), then continues it.
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::printf("Syntax : send_signals PID SIGNAL COUNT\n");
    return 2;
  }
  const pid_t pid = static_cast<pid_t>(std::atol(argv[1]));
  const int signal_number = std::atoi(argv[2]);
  const int count = std::atoi(argv[3]);
  // A second kill() of the process would merge with the first while it
  // waits; the same signal sent to its main thread is kept apart, so both
  // are pending and the second arrives while the first is handled.
  bool sent = ::kill(pid, signal_number) == 0;
  if (count > 1) sent = ::syscall(SYS_tgkill, pid, pid, signal_number) == 0 && sent;
  if (::kill(pid, SIGCONT) != 0 || !sent) {
    std::perror("send_signals");
    return 2;
  }
  return 0;
}
