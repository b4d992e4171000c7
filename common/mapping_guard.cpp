// SIGBUS on a watched mapping: the pages from the fault to the mapping's
// end are replaced by zero pages, so that the read goes on, and the
// mapping is marked. Any other SIGBUS takes its default action.
#include "common/mapping_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace {

struct s_watch {
  std::atomic<std::uintptr_t> begin{0};  // 0: a free place
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> cut{false};
};

// A program reads a few inputs at once, but for tabpack, which keeps the
// table files it loads into its store mapped (those it cannot write
// straight into the archive): past this many, it copies their records.
constexpr int nb_watches = 256;
s_watch watches[nb_watches];
std::atomic<bool> handler_installed{false};
// A place being taken or given back: matches no address.
constexpr std::uintptr_t busy = 1;
// Read before the handler is installed: sysconf is no call for a handler.
std::uintptr_t page_bytes = 4096;

void on_bus_error(int signal, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // A fault's code is above 0; a signal sent by a process carries no address.
  const bool fault = info->si_code > 0;
  for (s_watch& watch : watches) {
    if (!fault) break;
    const std::uintptr_t begin = watch.begin.load();
    const std::uintptr_t end = watch.end.load();
    if (begin <= busy || address < begin || address >= end) continue;
    const std::uintptr_t from = address / page_bytes * page_bytes;
    void* zeros = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    watch.cut.store(true);
    return;
  }
  // Not ours, or no zero pages to be had: the read faults again, or the
  // signal sent comes again, and ends the program as it would have.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  if (!fault) ::raise(signal);
}

bool install_handler() {
  if (handler_installed.load()) return true;
  page_bytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action = {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  ::sigemptyset(&action.sa_mask);
  if (::sigaction(SIGBUS, &action, nullptr) != 0) return false;
  handler_installed.store(true);
  return true;
}

s_watch* find_watch(const void* begin) {
  const auto at = reinterpret_cast<std::uintptr_t>(begin);
  for (s_watch& watch : watches) {
    if (watch.begin.load() == at) return &watch;
  }
  return nullptr;
}

}  // namespace

bool guard_mapping(const void* begin, std::size_t size) {
  if (!install_handler()) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(begin);
  for (s_watch& watch : watches) {
    std::uintptr_t free_place = 0;
    if (!watch.begin.compare_exchange_strong(free_place, busy)) continue;
    // The end before the begin, so that the handler never sees a begin
    // without its end.
    watch.cut.store(false);
    watch.end.store(at + size);
    watch.begin.store(at);
    return true;
  }
  return false;
}

void unguard_mapping(const void* begin) {
  s_watch* watch = find_watch(begin);
  if (watch == nullptr) return;
  watch->begin.store(busy);
  watch->end.store(0);
  watch->begin.store(0);
}

bool mapping_cut_short(const void* begin) {
  const s_watch* watch = find_watch(begin);
  return watch != nullptr && watch->cut.load();
}
