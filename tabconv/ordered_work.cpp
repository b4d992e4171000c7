// Jobs converted on several threads and consumed in their order.
#include "tabconv/ordered_work.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Jobs are numbered from 0 as produced; job n lives in slot n % slots.
class Schedule {
 public:
  Schedule(OrderedJobs* jobs, std::size_t slots) : p_jobs(jobs), p_slots(slots), p_done(slots) {}

  void work() {
    std::unique_lock<std::mutex> lock(p_mutex);
    for (;;) {
      p_changed.wait(lock, [this] { return p_stop || p_claimed < p_produced; });
      if (p_stop) return;
      convert_next(&lock);
    }
  }

  void lead() {
    bool more = true;
    std::unique_lock<std::mutex> lock(p_mutex);
    for (;;) {
      while (more && p_produced - p_consumed < p_slots) {
        lock.unlock();
        more = p_jobs->produce(slot(p_produced));
        lock.lock();
        if (more) {
          p_done[slot(p_produced)] = false;
          ++p_produced;
          p_changed.notify_all();
        }
      }
      if (p_consumed == p_produced) break;
      if (p_done[slot(p_consumed)]) {
        lock.unlock();
        const bool go_on = p_jobs->consume(slot(p_consumed));
        lock.lock();
        ++p_consumed;
        if (!go_on) break;
      } else if (p_claimed < p_produced) {
        convert_next(&lock);
      } else {
        p_changed.wait(lock, [this] { return p_done[slot(p_consumed)]; });
      }
    }
    p_stop = true;
    p_changed.notify_all();
  }

 private:
  std::size_t slot(std::uint64_t job) const { return static_cast<std::size_t>(job % p_slots); }

  // Called and returns with the lock held; converts without it.
  void convert_next(std::unique_lock<std::mutex>* lock) {
    const std::size_t at = slot(p_claimed++);
    lock->unlock();
    p_jobs->convert(at);
    lock->lock();
    p_done[at] = true;
    p_changed.notify_all();
  }

  OrderedJobs* const p_jobs;
  const std::size_t p_slots;
  std::mutex p_mutex;
  std::condition_variable p_changed;
  // Each slot's job is converted; vector<char>, not vector<bool>, so that
  // the flags are separate bytes.
  std::vector<char> p_done;
  std::uint64_t p_produced = 0;
  std::uint64_t p_claimed = 0;
  std::uint64_t p_consumed = 0;
  bool p_stop = false;
};

// At most this many worker threads, beside the calling one: more find the
// calling thread's reading and writing the limit.
constexpr std::size_t max_workers = 4;

std::size_t worker_count(std::size_t slots) {
  const std::size_t cores = std::thread::hardware_concurrency();
  std::size_t workers = cores > 1 ? cores - 1 : 1;
  if (workers > max_workers) workers = max_workers;
  // A worker more than the slots less the one being consumed finds no job.
  return workers < slots ? workers : slots - 1;
}

}  // namespace

bool run_ordered(OrderedJobs* jobs, std::size_t slots) {
  Schedule schedule(jobs, slots);
  std::vector<std::thread> workers;
  const std::size_t wanted = worker_count(slots);
  workers.reserve(wanted);
  try {
    while (workers.size() < wanted) workers.emplace_back([&schedule] { schedule.work(); });
  } catch (const std::system_error&) {
    // Without a second thread the caller converts on its own; with fewer
    // than wanted, the ones started share the jobs.
    if (workers.empty()) return false;
  }
  schedule.lead();
  for (std::thread& worker : workers) worker.join();
  return true;
}
