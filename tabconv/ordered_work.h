// Jobs converted on several threads and consumed in their order.
#ifndef TABTOOLS_TABCONV_ORDERED_WORK_H_
#define TABTOOLS_TABCONV_ORDERED_WORK_H_

#include <cstddef>

// What the jobs are: each lives in one of a fixed number of slots, from
// being produced until it is consumed.
class OrderedJobs {
 public:
  virtual ~OrderedJobs() = default;
  // Puts the next job into slot; false when there is none (nothing is
  // produced after that).
  virtual bool produce(std::size_t slot) = 0;
  // Converts the job in slot, on either thread; touches nothing of the
  // other slots.
  virtual void convert(std::size_t slot) = 0;
  // Takes the converted job in slot, strictly in the order the jobs were
  // produced; false stops the work.
  virtual bool consume(std::size_t slot) = 0;
};

// At most this many worker threads, beside the calling one: more find the
// calling thread's reading and writing the limit.
constexpr std::size_t max_workers = 4;

// The worker threads run_ordered starts: one less than the threads the
// machine runs at once, at least one, at most max_workers, and fewer than
// slots.
std::size_t worker_count(std::size_t slots);

// Runs jobs on the calling thread and worker_count(slots) worker threads.
// produce() and consume() run on the calling thread only, which converts
// too whenever it would otherwise wait. Returns false, having called
// nothing, when no worker thread could be started.
bool run_ordered(OrderedJobs* jobs, std::size_t slots);

#endif  // TABTOOLS_TABCONV_ORDERED_WORK_H_
