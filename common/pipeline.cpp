// Ordered work: jobs produced on the calling thread, converted on worker
// threads, consumed in their order on the calling thread.
#include "common/pipeline.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Runs a step without the lock. A step's std::bad_alloc ends the run, never
// the program: returns false for it.
template <typename t_result, typename t_step>
bool call_unlocked(std::unique_lock<std::mutex>* lock, t_step step, t_result* result) {
  lock->unlock();
  bool called = true;
  try {
    *result = step();
  } catch (const std::bad_alloc&) {
    called = false;
  }
  lock->lock();
  return called;
}

// Jobs are numbered from 0 as produced; job n lives in slot n % slots. The
// calling thread leads: it produces, consumes, and converts whenever it
// would otherwise wait.
//
// Only the first p_active workers take jobs; the others wait apart. The lead
// adapts that number over each round of consumed jobs, by what the workers
// saved it: had it converted their jobs itself, at the time its own
// conversions take, it would have spent that long; it spent the time it
// waited for them instead. When the wait was longer, the workers do not pay
// (they share their CPUs with busy programs, or are more than the free
// ones): one fewer takes jobs, down to none. When it never waited but
// converted most jobs itself while every worker taking jobs had one, one
// more does (a worker only slow to wake up is no reason); with none, only
// every few rounds.
class Schedule {
 public:
  Schedule(PipelineJobs* jobs, std::size_t slots, char* done, std::atomic<bool>* stopping)
      : p_jobs(jobs), p_slots(slots), p_done(done), p_stopping(stopping) {}

  // Worker index's loop, until the run ends.
  void work(std::size_t index);
  e_pipeline_result lead();
  // The workers started, all taking jobs at first; until this, they wait.
  void started(std::size_t workers);
  std::size_t active() const { return p_active; }

 private:
  using t_lock = std::unique_lock<std::mutex>;
  using t_clock = std::chrono::steady_clock;

  std::size_t slot(std::uint64_t job) const { return static_cast<std::size_t>(job % p_slots); }
  void produce_ahead(t_lock* lock);
  void consume_next(t_lock* lock);
  void convert_next(t_lock* lock);
  void convert_at(std::size_t at, t_lock* lock);
  void stop(e_pipeline_result result);
  void convert_here(t_lock* lock);
  void wait_for_next(t_lock* lock);
  void adapt();

  // Consumed jobs per round of adapting, and rounds without any worker
  // before one is tried again.
  static constexpr std::uint64_t round_jobs = 8;
  static constexpr std::uint64_t rounds_alone = 4;

  PipelineJobs* const p_jobs;
  const std::size_t p_slots;
  std::mutex p_mutex;
  std::condition_variable p_work;   // workers taking jobs wait for one or the stop
  std::condition_variable p_apart;  // the others wait to take jobs again or the stop
  std::condition_variable p_ready;  // the lead waits for the next job's conversion
  // Each slot's job is converted; separate bytes, so no flag shares a bit.
  char* const p_done;
  std::atomic<bool>* const p_stopping;
  std::uint64_t p_produced = 0;
  std::uint64_t p_claimed = 0;  // jobs a thread has taken to convert
  std::uint64_t p_consumed = 0;
  bool p_more = true;  // produce may give more jobs
  bool p_stop = false;
  e_pipeline_result p_result = e_pipeline_result::done;
  std::size_t p_workers = 0;
  std::size_t p_active = 0;
  // The lead's own conversions in the run, and their time.
  std::uint64_t p_converted_here = 0;
  t_clock::duration p_converting{0};
  // This round: the time the lead waited, and the jobs it converted.
  t_clock::duration p_waited{0};
  std::uint64_t p_round_converted_here = 0;
  // Of those, the ones converted while every worker taking jobs had one.
  std::uint64_t p_round_short = 0;
  std::size_t p_busy = 0;  // workers converting
  std::uint64_t p_rounds_alone = 0;
};

void Schedule::started(std::size_t workers) {
  const std::lock_guard<std::mutex> lock(p_mutex);
  p_workers = workers;
  p_active = workers;
  p_apart.notify_all();
}

void Schedule::work(std::size_t index) {
  t_lock lock(p_mutex);
  while (!p_stop) {
    if (index >= p_active) {
      p_apart.wait(lock);
    } else if (p_claimed < p_produced) {
      ++p_busy;
      convert_next(&lock);
      --p_busy;
    } else {
      p_work.wait(lock);
    }
  }
}

e_pipeline_result Schedule::lead() {
  t_lock lock(p_mutex);
  for (;;) {
    produce_ahead(&lock);
    if (p_stop || p_consumed == p_produced) break;
    if (p_done[slot(p_consumed)]) {
      consume_next(&lock);
    } else if (p_claimed < p_produced) {
      convert_here(&lock);
    } else {
      wait_for_next(&lock);
    }
  }
  // The workers end too; stopping() tells only of a stop.
  p_stop = true;
  p_work.notify_all();
  p_apart.notify_all();
  return p_result;
}

void Schedule::convert_here(t_lock* lock) {
  if (p_busy >= p_active) ++p_round_short;
  const t_clock::time_point start = t_clock::now();
  convert_next(lock);
  p_converting += t_clock::now() - start;
  ++p_converted_here;
  ++p_round_converted_here;
}

void Schedule::wait_for_next(t_lock* lock) {
  const t_clock::time_point start = t_clock::now();
  p_ready.wait(*lock, [this] { return p_stop || p_done[slot(p_consumed)]; });
  p_waited += t_clock::now() - start;
}

// After each round of consumed jobs. A worker set apart finishes the job it
// has; those waiting for one move apart at once, so that a job's wake-up
// never goes to a worker that may not take it.
void Schedule::adapt() {
  if (p_consumed % round_jobs != 0) return;
  const std::uint64_t by_workers =
      round_jobs > p_round_converted_here ? round_jobs - p_round_converted_here : 0;
  // Unknown until the lead converted a job: the workers keep up so far.
  using t_count = t_clock::duration::rep;
  const bool late =
      p_converted_here > 0 && p_waited > p_converting / static_cast<t_count>(p_converted_here) *
                                             static_cast<t_count>(by_workers);
  // Alone, the lead tries a worker again only every few rounds.
  const bool alone = p_active == 0 && ++p_rounds_alone % rounds_alone != 0;
  if (late && p_active > 0) {
    --p_active;
    p_work.notify_all();
  } else if (!alone && p_waited.count() == 0 && p_round_short > round_jobs / 2 &&
             p_active < p_workers) {
    ++p_active;
    p_apart.notify_all();
  }
  p_waited = t_clock::duration{0};
  p_round_converted_here = 0;
  p_round_short = 0;
}

// Each of these is called and returns with the lock held.
void Schedule::produce_ahead(t_lock* lock) {
  while (p_more && !p_stop && p_produced - p_consumed < p_slots) {
    const std::size_t at = slot(p_produced);
    e_produced produced = e_produced::stop;
    const bool called = call_unlocked(
        lock, [this, at] { return p_jobs->produce(at); }, &produced);
    if (!called) {
      stop(e_pipeline_result::out_of_memory);
    } else if (produced == e_produced::job) {
      p_done[at] = 0;
      ++p_produced;
      p_work.notify_one();
    } else if (produced == e_produced::end) {
      p_more = false;
    } else {
      stop(e_pipeline_result::stopped);
    }
  }
}

void Schedule::consume_next(t_lock* lock) {
  const std::size_t at = slot(p_consumed);
  e_consumed consumed = e_consumed::stop;
  const bool called = call_unlocked(
      lock, [this, at] { return p_jobs->consume(at); }, &consumed);
  if (!called) {
    stop(e_pipeline_result::out_of_memory);
  } else if (consumed == e_consumed::next) {
    ++p_consumed;
    adapt();
  } else if (consumed == e_consumed::again) {
    // Every later job waits for this one: the lead converts it itself.
    p_done[at] = 0;
    convert_at(at, lock);
  } else {
    stop(e_pipeline_result::stopped);
  }
}

void Schedule::convert_next(t_lock* lock) { convert_at(slot(p_claimed++), lock); }

void Schedule::convert_at(std::size_t at, t_lock* lock) {
  bool converted = false;
  const bool called = call_unlocked(
      lock, [this, at] { return p_jobs->convert(at); }, &converted);
  if (!called) {
    stop(e_pipeline_result::out_of_memory);
  } else if (!converted) {
    stop(e_pipeline_result::stopped);
  } else {
    p_done[at] = 1;
    p_ready.notify_one();
  }
}

// The first reason to stop is the run's result.
void Schedule::stop(e_pipeline_result result) {
  if (p_stop) return;
  p_stop = true;
  p_result = result;
  p_stopping->store(true, std::memory_order_relaxed);
  p_work.notify_all();
  p_apart.notify_all();
  p_ready.notify_all();
}

// Starts up to wanted workers; a thread that cannot be started (no thread
// left to the process, or no memory for it) is done without.
void start_workers(Schedule* schedule, std::size_t wanted, std::vector<std::thread>* workers) {
  try {
    workers->reserve(wanted);
    while (workers->size() < wanted) {
      const std::size_t index = workers->size();
      workers->emplace_back([schedule, index] { schedule->work(index); });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

std::size_t pipeline_workers(std::size_t allowed, std::size_t online, std::size_t runnable) {
  if (allowed <= 1) return 0;
  std::size_t workers = allowed - 1 < max_pipeline_workers ? allowed - 1 : max_pipeline_workers;
  if (runnable == 0) return workers;
  // runnable counts the calling thread, which keeps its own CPU.
  const std::size_t idle = online > runnable ? online - runnable : 0;
  return workers < idle ? workers : idle;
}

namespace {

// The threads runnable on the machine now, the caller's included (the
// fourth field of /proc/loadavg, "runnable/total"); 0 where that is unknown.
std::size_t runnable_threads() {
  std::FILE* load = std::fopen("/proc/loadavg", "r");
  if (load == nullptr) return 0;
  unsigned long runnable = 0;
  const bool read = std::fscanf(load, "%*s %*s %*s %lu/", &runnable) == 1;
  std::fclose(load);
  return read ? static_cast<std::size_t>(runnable) : 0;
}

}  // namespace

std::size_t pipeline_workers() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  std::size_t allowed = 0;
  if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    allowed = static_cast<std::size_t>(CPU_COUNT(&cpus));
  } else {
    allowed = std::thread::hardware_concurrency();
  }
  if (allowed <= 1) return 0;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  const std::size_t runnable = online > 0 ? runnable_threads() : 0;
  return pipeline_workers(allowed, online > 0 ? static_cast<std::size_t>(online) : 0, runnable);
}

e_pipeline_result Pipeline::run(PipelineJobs* jobs, std::size_t slots) {
  if (slots == 0) slots = 1;
  p_started = 0;
  p_stopping.store(false, std::memory_order_relaxed);
  const std::unique_ptr<char[]> done(new (std::nothrow) char[slots]());
  if (done == nullptr) return e_pipeline_result::out_of_memory;
  Schedule schedule(jobs, slots, done.get(), &p_stopping);
  std::size_t wanted = workers();
  // A worker more than the slots less the one being consumed finds no job.
  if (wanted > slots - 1) wanted = slots - 1;
  std::vector<std::thread> workers;
  if (wanted > 0) start_workers(&schedule, wanted, &workers);
  p_started = workers.size();
  schedule.started(p_started);
  const e_pipeline_result result = schedule.lead();
  for (std::thread& worker : workers) worker.join();
  p_active = schedule.active();
  return result;
}
