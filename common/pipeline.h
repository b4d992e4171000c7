// Ordered work: jobs produced on the calling thread, converted on worker
// threads, consumed in their order on the calling thread.
#ifndef TABTOOLS_COMMON_PIPELINE_H_
#define TABTOOLS_COMMON_PIPELINE_H_

#include <atomic>
#include <cstddef>

// What a produce step gives: a job in its slot; the end of the jobs (those
// produced before are still converted and consumed); or a stop.
enum class e_produced { job, end, stop };
// What a consume step asks for: the next job (the slot is free again); the
// same job converted once more and consumed again before any later one (a
// job done in rounds of bounded size); or a stop.
enum class e_consumed { next, again, stop };
// How a run ended: every job produced was consumed; a step stopped it; or
// memory ran out, in a step (std::bad_alloc) or for the run itself.
enum class e_pipeline_result { done, stopped, out_of_memory };

// The jobs of a run. Each lives in one of a fixed number of slots, from
// being produced until it is consumed; the steps of one slot never run at
// the same time.
class PipelineJobs {
 public:
  virtual ~PipelineJobs() = default;
  // On the calling thread: puts the next job into slot.
  virtual e_produced produce(std::size_t slot) = 0;
  // On any thread, the calling one included: converts the job in slot,
  // touching nothing that a step of another slot uses. false stops the run.
  virtual bool convert(std::size_t slot) = 0;
  // On the calling thread, strictly in the order the jobs were produced.
  virtual e_consumed consume(std::size_t slot) = 0;
};

// At most this many worker threads beside the calling one, whatever the
// machine: the calling thread's reading and writing is the limit past them.
constexpr std::size_t max_pipeline_workers = 7;

// The process's rule for the workers of a run: one less than the CPUs the
// process may run on (its affinity), at most max_pipeline_workers; 0 on one
// CPU, where the calling thread does everything. Nor more than the CPUs
// that nothing runs on as the run starts: on a loaded machine a worker
// without a CPU of its own only makes the calling thread wait. A program
// runs one pipeline at a time, for its whole job, so its threads stay
// within this.
std::size_t pipeline_workers();
// The same rule for allowed CPUs of the process, online CPUs of the machine
// and runnable threads on it, the caller's included (0: not known).
std::size_t pipeline_workers(std::size_t allowed, std::size_t online, std::size_t runnable);

// Runs jobs, each step where PipelineJobs says. A stop, from any step,
// ends the run for every side: nothing more is produced, converted or
// consumed (a convert already running finishes, and its job is not
// consumed). A std::bad_alloc thrown by a step is caught here and ends the
// run as out_of_memory. A worker that cannot be started is done without;
// with none, the calling thread converts alone.
class Pipeline {
 public:
  // Workers by the process's rule.
  Pipeline() : Pipeline(pipeline_workers()) {}
  // At most workers worker threads (and max_pipeline_workers); 0 runs
  // every step on the calling thread, in an order that depends on nothing
  // but the jobs, and starts no thread.
  explicit Pipeline(std::size_t workers) : p_workers(workers) {}
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Runs the jobs through slots slots (at least 1; fewer workers than
  // slots are started). Returns out_of_memory, having called no step, when
  // the run's own memory cannot be had.
  e_pipeline_result run(PipelineJobs* jobs, std::size_t slots);

  // True once the current run is stopping: a long convert may look, and
  // end its job early, since the job will not be consumed.
  bool stopping() const { return p_stopping.load(std::memory_order_relaxed); }
  // The most worker threads a run may start.
  std::size_t workers() const { return p_workers < max_pipeline_workers ? p_workers : max_pipeline_workers; }
  // Worker threads the last run started.
  std::size_t workers_started() const { return p_started; }
  // Of those, the ones still taking jobs when it ended. A run starts with
  // all of them. After each round of jobs the calling thread compares the
  // time it waited for the workers' conversions with the time its own would
  // have taken: when the wait was longer (the workers share their CPUs with
  // busy programs) one fewer takes jobs, down to none; when it never waited
  // but converted most jobs itself while every worker taking jobs had one,
  // one more (from none, only every few rounds).
  std::size_t workers_active() const { return p_active; }

 private:
  const std::size_t p_workers;
  std::atomic<bool> p_stopping{false};
  std::size_t p_started = 0;
  std::size_t p_active = 0;
};

#endif  // TABTOOLS_COMMON_PIPELINE_H_
