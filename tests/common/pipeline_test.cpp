// Tests of the ordered pipeline: order, stops, failures, thread counts.
#include "common/pipeline.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// ThreadSanitizer starts threads through a pthread_create of its own, which
// a replacement here would bypass.
#if defined(__SANITIZE_THREAD__)
#define TABTOOLS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TABTOOLS_THREAD_SANITIZER 1
#endif
#endif

namespace {

// Thread starts allowed before pthread_create fails; negative: no limit.
std::atomic<int> thread_starts_left{-1};

}  // namespace

#ifndef TABTOOLS_THREAD_SANITIZER
// std::thread starts its threads here: a test can make starting fail as a
// process without threads left would see it.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*body)(void*), void* argument) {
  using t_create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  if (thread_starts_left.load() == 0) return EAGAIN;
  if (thread_starts_left.load() > 0) --thread_starts_left;
  static const auto next = reinterpret_cast<t_create>(::dlsym(RTLD_NEXT, "pthread_create"));
  return next(thread, attributes, body, argument);
}
#endif

namespace {

constexpr std::uint64_t never = ~std::uint64_t{0};

// Where a job makes its step go wrong.
struct s_faults {
  std::uint64_t stop_produce = never;
  std::uint64_t fail_convert = never;
  std::uint64_t throw_convert = never;
  std::uint64_t stop_consume = never;
  std::uint64_t throw_consume = never;
  std::uint64_t again = never;  // consumed twice more, converted again each time
};

// Jobs 0 .. count - 1, each converted to job * 1000 + its round.
class CountingJobs : public PipelineJobs {
 public:
  CountingJobs(std::uint64_t count, std::size_t slots, const s_faults& faults = {})
      : p_count(count), p_faults(faults), p_slots(slots) {}

  e_produced produce(std::size_t slot) override {
    off_caller_if(std::this_thread::get_id() != p_caller);
    if (p_produced == p_faults.stop_produce) return e_produced::stop;
    if (p_produced == p_count) return e_produced::end;
    note("P" + std::to_string(p_produced));
    p_slots[slot] = s_job{p_produced++, 0, 0};
    return e_produced::job;
  }

  bool convert(std::size_t slot) override {
    s_job& job = p_slots[slot];
    if (job.number == p_faults.fail_convert) return false;
    if (job.number == p_faults.throw_convert) throw std::bad_alloc();
    if (std::this_thread::get_id() != p_caller) p_on_workers = true;
    job.value = job.number * 1000 + job.round;
    ++p_converted;
    note("V" + std::to_string(job.number));
    return true;
  }

  e_consumed consume(std::size_t slot) override {
    off_caller_if(std::this_thread::get_id() != p_caller);
    s_job& job = p_slots[slot];
    if (job.number == p_faults.throw_consume) throw std::bad_alloc();
    p_consumed.push_back(job.value);
    note("C" + std::to_string(job.number));
    if (job.number == p_faults.stop_consume) return e_consumed::stop;
    if (job.number == p_faults.again && job.round < 2) {
      ++job.round;
      return e_consumed::again;
    }
    return e_consumed::next;
  }

  // The values consumed, in their order.
  const std::vector<std::uint64_t>& consumed() const { return p_consumed; }
  std::uint64_t produced() const { return p_produced; }
  std::uint64_t converted() const { return p_converted; }
  bool converted_on_workers() const { return p_on_workers; }
  bool produced_or_consumed_elsewhere() const { return p_off_caller; }
  // Each step in its order; kept only when asked for, on one thread.
  const std::vector<std::string>& trace() const { return p_trace; }
  void keep_trace() { p_keep_trace = true; }

 private:
  struct s_job {
    std::uint64_t number;
    std::uint64_t round;
    std::uint64_t value;
  };

  void off_caller_if(bool off) {
    if (off) p_off_caller = true;
  }
  void note(const std::string& step) {
    if (p_keep_trace) p_trace.push_back(step);
  }

  const std::uint64_t p_count;
  const s_faults p_faults;
  const std::thread::id p_caller = std::this_thread::get_id();
  std::vector<s_job> p_slots;
  std::uint64_t p_produced = 0;
  std::atomic<std::uint64_t> p_converted{0};
  std::atomic<bool> p_on_workers{false};
  bool p_off_caller = false;
  std::vector<std::uint64_t> p_consumed;
  std::vector<std::string> p_trace;
  bool p_keep_trace = false;
};

std::vector<std::uint64_t> values_of_jobs(std::uint64_t count) {
  std::vector<std::uint64_t> values;
  for (std::uint64_t job = 0; job < count; ++job) values.push_back(job * 1000);
  return values;
}

struct s_shape {
  std::size_t workers;
  std::size_t slots;
  std::uint64_t jobs;
};

const s_shape shapes[] = {{0, 1, 50},  {0, 8, 50},   {1, 1, 50},   {1, 2, 500},
                          {3, 8, 5000}, {7, 8, 5000}, {7, 3, 5000}, {4, 16, 1}, {4, 16, 0}};

std::string label(const s_shape& shape) {
  return std::to_string(shape.workers) + " workers, " + std::to_string(shape.slots) + " slots, " +
         std::to_string(shape.jobs) + " jobs";
}

TEST(Pipeline, ConsumesEveryJobInTheOrderProduced) {
  for (const s_shape& shape : shapes) {
    SCOPED_TRACE(label(shape));
    CountingJobs jobs(shape.jobs, shape.slots);
    Pipeline pipeline(shape.workers);
    EXPECT_EQ(pipeline.run(&jobs, shape.slots), e_pipeline_result::done);
    EXPECT_EQ(jobs.consumed(), values_of_jobs(shape.jobs));
    EXPECT_EQ(jobs.converted(), shape.jobs);
    EXPECT_FALSE(jobs.produced_or_consumed_elsewhere());
    EXPECT_FALSE(pipeline.stopping());
  }
}

TEST(Pipeline, StartsTheWorkersAskedForWithinSlotsAndTheBound) {
  const struct {
    std::size_t workers;
    std::size_t slots;
    std::size_t started;
  } cases[] = {{0, 8, 0}, {3, 8, 3}, {3, 2, 1}, {3, 1, 0}, {100, 100, max_pipeline_workers}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.slots) + " slots");
    CountingJobs jobs(100, c.slots);
    Pipeline pipeline(c.workers);
    EXPECT_EQ(pipeline.run(&jobs, c.slots), e_pipeline_result::done);
    EXPECT_EQ(pipeline.workers_started(), c.started);
    EXPECT_EQ(jobs.consumed(), values_of_jobs(100));
  }
}

// Without workers each step runs on the calling thread, in one fixed order:
// produce while a slot is free, convert the oldest job, consume it.
TEST(Pipeline, WithoutWorkersRunsEveryStepOnTheCallingThreadInAFixedOrder) {
  CountingJobs jobs(3, 2);
  jobs.keep_trace();
  Pipeline pipeline(0);
  EXPECT_EQ(pipeline.run(&jobs, 2), e_pipeline_result::done);
  const std::vector<std::string> expected = {"P0", "P1", "V0", "C0", "P2",
                                             "V1", "C1", "V2", "C2"};
  EXPECT_EQ(jobs.trace(), expected);
  EXPECT_FALSE(jobs.converted_on_workers());
  EXPECT_EQ(pipeline.workers_started(), 0u);
}

TEST(Pipeline, WorkersConvertBesideTheCallingThread) {
  // A hundred thousand jobs leave the workers no chance to find none.
  CountingJobs jobs(100000, 8);
  Pipeline pipeline(3);
  EXPECT_EQ(pipeline.run(&jobs, 8), e_pipeline_result::done);
  EXPECT_TRUE(jobs.converted_on_workers());
  EXPECT_FALSE(jobs.produced_or_consumed_elsewhere());
}

TEST(Pipeline, AJobConsumedAgainIsConvertedAgainBeforeTheNext) {
  s_faults faults;
  faults.again = 4;
  for (const s_shape& shape : {s_shape{0, 4, 10}, s_shape{3, 4, 10}, s_shape{7, 8, 1000}}) {
    SCOPED_TRACE(label(shape));
    CountingJobs jobs(shape.jobs, shape.slots, faults);
    Pipeline pipeline(shape.workers);
    EXPECT_EQ(pipeline.run(&jobs, shape.slots), e_pipeline_result::done);
    std::vector<std::uint64_t> expected = values_of_jobs(shape.jobs);
    expected.insert(expected.begin() + 5, {4001, 4002});
    EXPECT_EQ(jobs.consumed(), expected);
    EXPECT_EQ(jobs.converted(), shape.jobs + 2);
  }
}

struct s_stop_case {
  const char* name;
  s_faults faults;
  e_pipeline_result result;
  std::uint64_t stop_job;  // the job whose step stops the run
  // What is consumed: exactly this after a consumer's stop, a prefix of it
  // otherwise.
  std::vector<std::uint64_t> consumed;
  bool exact;
};

std::vector<s_stop_case> stop_cases() {
  std::vector<s_stop_case> cases(6);
  cases[0] = {"the consumer stops", {}, e_pipeline_result::stopped, 20, values_of_jobs(21), true};
  cases[0].faults.stop_consume = 20;
  cases[1] = {"the consumer throws bad_alloc", {}, e_pipeline_result::out_of_memory, 20,
              values_of_jobs(20), true};
  cases[1].faults.throw_consume = 20;
  cases[2] = {"the producer stops", {}, e_pipeline_result::stopped, 20, values_of_jobs(20), false};
  cases[2].faults.stop_produce = 20;
  cases[3] = {"a worker fails", {}, e_pipeline_result::stopped, 20, values_of_jobs(20), false};
  cases[3].faults.fail_convert = 20;
  cases[4] = {"a worker throws bad_alloc", {}, e_pipeline_result::out_of_memory, 20,
              values_of_jobs(20), false};
  cases[4].faults.throw_convert = 20;
  cases[5] = {"the consumer stops after a job went round again", {}, e_pipeline_result::stopped,
              21, values_of_jobs(20), true};
  cases[5].faults.again = 20;
  cases[5].faults.stop_consume = 21;
  cases[5].consumed.insert(cases[5].consumed.end(), {20000, 20001, 20002, 21000});
  return cases;
}

// A stop ends the run on every side: no job after the stopping one is
// consumed, nothing is produced past the slots free when it came, and the
// jobs before it were consumed in order.
TEST(Pipeline, AStopOrFailureOfAnyStepEndsTheRunForEverySide) {
  constexpr std::size_t slots = 4;
  for (const s_stop_case& c : stop_cases()) {
    for (const std::size_t workers : {0, 1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers");
      CountingJobs jobs(1000, slots, c.faults);
      Pipeline pipeline(workers);
      EXPECT_EQ(pipeline.run(&jobs, slots), c.result);
      EXPECT_TRUE(pipeline.stopping());
      std::vector<std::uint64_t> consumed = jobs.consumed();
      if (c.exact) {
        EXPECT_EQ(consumed, c.consumed);
      } else {
        ASSERT_LE(consumed.size(), c.consumed.size());
        EXPECT_EQ(consumed, std::vector<std::uint64_t>(c.consumed.begin(),
                                                       c.consumed.begin() + consumed.size()));
      }
      EXPECT_LE(jobs.produced(), c.stop_job + slots);
    }
  }
}

// With no thread to be had the calling thread converts alone; with fewer
// than asked, those that started share the jobs.
TEST(Pipeline, GoesOnWithTheWorkersThatStartedOrNone) {
#ifdef TABTOOLS_THREAD_SANITIZER
  GTEST_SKIP() << "thread starts cannot be made to fail under ThreadSanitizer";
#endif
  const struct {
    int starts;
    std::size_t workers;
  } cases[] = {{0, 4}, {2, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.starts) + " of " + std::to_string(c.workers) + " start");
    thread_starts_left = c.starts;
    CountingJobs jobs(1000, 8);
    Pipeline pipeline(c.workers);
    const e_pipeline_result result = pipeline.run(&jobs, 8);
    thread_starts_left = -1;
    EXPECT_EQ(result, e_pipeline_result::done);
    EXPECT_EQ(pipeline.workers_started(), static_cast<std::size_t>(c.starts));
    if (c.starts == 0) {
      EXPECT_FALSE(jobs.converted_on_workers());
    }
    EXPECT_EQ(jobs.consumed(), values_of_jobs(1000));
  }
}

TEST(Pipeline, ARunAfterAStopStartsClean) {
  s_faults faults;
  faults.stop_consume = 3;
  Pipeline pipeline(2);
  CountingJobs stopped(100, 4, faults);
  EXPECT_EQ(pipeline.run(&stopped, 4), e_pipeline_result::stopped);
  CountingJobs whole(100, 4);
  EXPECT_EQ(pipeline.run(&whole, 4), e_pipeline_result::done);
  EXPECT_FALSE(pipeline.stopping());
  EXPECT_EQ(whole.consumed(), values_of_jobs(100));
}

// The rule follows the CPUs the process may run on, not the machine's.
TEST(Pipeline, WorkerRuleFollowsTheCpusAllowed) {
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const std::size_t cpus = static_cast<std::size_t>(CPU_COUNT(&allowed));
  const std::size_t workers = pipeline_workers();
  EXPECT_LE(workers, max_pipeline_workers);
  EXPECT_EQ(workers, cpus > max_pipeline_workers ? max_pipeline_workers : cpus - 1);
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const std::size_t pinned = pipeline_workers();
  ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(pinned, 0u);
}

}  // namespace
