// Ordered work: jobs produced on the calling thread, converted on worker
// threads, consumed in their order on the calling thread.
#include "common/pipeline.h"

#include <sched.h>

#include <condition_variable>
#include <cstdint>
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
class Schedule {
 public:
  Schedule(PipelineJobs* jobs, std::size_t slots, char* done, std::atomic<bool>* stopping)
      : p_jobs(jobs), p_slots(slots), p_done(done), p_stopping(stopping) {}

  void work();
  e_pipeline_result lead();

 private:
  using t_lock = std::unique_lock<std::mutex>;

  std::size_t slot(std::uint64_t job) const { return static_cast<std::size_t>(job % p_slots); }
  void produce_ahead(t_lock* lock);
  void consume_next(t_lock* lock);
  void convert_next(t_lock* lock);
  void convert_at(std::size_t at, t_lock* lock);
  void stop(e_pipeline_result result);

  PipelineJobs* const p_jobs;
  const std::size_t p_slots;
  std::mutex p_mutex;
  std::condition_variable p_work;   // workers wait for a job or the stop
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
};

void Schedule::work() {
  t_lock lock(p_mutex);
  for (;;) {
    p_work.wait(lock, [this] { return p_stop || p_claimed < p_produced; });
    if (p_stop) return;
    convert_next(&lock);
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
      convert_next(&lock);
    } else {
      p_ready.wait(lock, [this] { return p_stop || p_done[slot(p_consumed)]; });
    }
  }
  // The workers end too; stopping() tells only of a stop.
  p_stop = true;
  p_work.notify_all();
  return p_result;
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
  p_ready.notify_all();
}

// Starts up to wanted workers; a thread that cannot be started (no thread
// left to the process, or no memory for it) is done without.
void start_workers(Schedule* schedule, std::size_t wanted, std::vector<std::thread>* workers) {
  try {
    workers->reserve(wanted);
    while (workers->size() < wanted) workers->emplace_back([schedule] { schedule->work(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

std::size_t pipeline_workers() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  std::size_t count = 0;
  if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    count = static_cast<std::size_t>(CPU_COUNT(&cpus));
  } else {
    count = std::thread::hardware_concurrency();
  }
  if (count <= 1) return 0;
  return count - 1 < max_pipeline_workers ? count - 1 : max_pipeline_workers;
}

e_pipeline_result Pipeline::run(PipelineJobs* jobs, std::size_t slots) {
  if (slots == 0) slots = 1;
  p_started = 0;
  p_stopping.store(false, std::memory_order_relaxed);
  const std::unique_ptr<char[]> done(new (std::nothrow) char[slots]());
  if (done == nullptr) return e_pipeline_result::out_of_memory;
  Schedule schedule(jobs, slots, done.get(), &p_stopping);
  std::size_t wanted = p_workers < max_pipeline_workers ? p_workers : max_pipeline_workers;
  // A worker more than the slots less the one being consumed finds no job.
  if (wanted > slots - 1) wanted = slots - 1;
  std::vector<std::thread> workers;
  if (wanted > 0) start_workers(&schedule, wanted, &workers);
  p_started = workers.size();
  const e_pipeline_result result = schedule.lead();
  for (std::thread& worker : workers) worker.join();
  return result;
}
