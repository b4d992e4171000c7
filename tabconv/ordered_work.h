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

// Runs jobs on the calling thread and worker threads: one less than the
// threads the machine runs at once, at least one, at most four, and fewer
// than slots.
// produce() and consume() run on the calling thread only, which converts
// too whenever it would otherwise wait. Returns false, having called
// nothing, when no worker thread could be started.
bool run_ordered(OrderedJobs* jobs, std::size_t slots);

#endif  // TABTOOLS_TABCONV_ORDERED_WORK_H_
