// Allocation-failure injection, linked into test copies of the programs: the
// C library's allocation functions are replaced by ones that count the calls
// made once main is about to run and fail the one a sweep asks for.
// operator new allocates through malloc, so it fails with them.
//
// The program's own mappings count as allocations too, on the same
// schedule: every mmap (anonymous memory, and a file mapped where it is,
// which the system refuses with ENOMEM as well when the address space or
// the count of mappings runs out) and every mremap that grows a mapping.
// A refused one returns MAP_FAILED with errno ENOMEM. The C library maps
// through calls of its own (malloc's large blocks, thread stacks, the
// loader), which these public names do not replace: only the program's
// mappings are counted.
//
// Settings, read once before main:
//   TABTOOLS_ALLOC_FAIL=K         the K-th allocation of the main thread fails
//   TABTOOLS_ALLOC_FAIL_WORKER=K  the K-th allocation of any other thread fails
//   TABTOOLS_ALLOC_PERSIST=1      every allocation from the K-th on fails
//   TABTOOLS_ALLOC_REPORT=PATH    at exit, "MAIN WORKER MAPPINGS\n" counts
//                                 written there, the mappings (of either
//                                 thread) counted in the first two too
//   TABTOOLS_ALLOC_CPUS=N         the process may run on N CPUs, as far as
//                                 sched_getaffinity tells it: 2 gives the
//                                 pipeline one worker, 1 none
// The counts are deterministic where the run is: the sweep runs programs with
// one worker thread at most, or none.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);
}

namespace {

struct s_schedule {
  unsigned long fail_main = 0;    // 0: never
  unsigned long fail_worker = 0;  // 0: never
  bool persist = false;
  const char* report = nullptr;
  unsigned long nb_cpus = 0;  // 0: as the system tells
};

// Plain data only: the allocation functions run before any constructor of
// a C++ object and on every thread.
s_schedule g_schedule;
bool g_armed = false;
std::atomic<unsigned long> g_nb_main{0};
std::atomic<unsigned long> g_nb_worker{0};
std::atomic<unsigned long> g_nb_mapping{0};
thread_local bool t_main_thread = false;

unsigned long read_count(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return 0;
  unsigned long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<unsigned long>(*text - '0');
  return value;
}

bool hits(unsigned long number, unsigned long target) {
  if (target == 0) return false;
  return g_schedule.persist ? number >= target : number == target;
}

// Whether this allocation is the one to fail; counts it either way.
bool should_fail() {
  if (!g_armed) return false;
  if (t_main_thread) return hits(++g_nb_main, g_schedule.fail_main);
  return hits(++g_nb_worker, g_schedule.fail_worker);
}

void* refuse() {
  errno = ENOMEM;
  return nullptr;
}

void* refused_mapping() {
  errno = ENOMEM;
  return MAP_FAILED;
}

// Whether this mapping is the one to fail; counts it either way.
bool mapping_fails() {
  if (g_armed) ++g_nb_mapping;
  return should_fail();
}

// A mapping made by the system itself, unless this one is to fail.
void* map(void* address, std::size_t length, int protection, int flags, int fd, off64_t offset) {
  if (mapping_fails()) return refused_mapping();
  return reinterpret_cast<void*>(::syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

void write_number(int fd, unsigned long value) {
  char text[24];
  int at = sizeof text;
  do {
    text[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  ssize_t ignored = ::write(fd, text + at, sizeof text - static_cast<unsigned>(at));
  (void)ignored;
}

// Runs after every other constructor: the count starts where main does.
__attribute__((constructor(65535))) void arm() {
  t_main_thread = true;
  g_schedule.fail_main = read_count("TABTOOLS_ALLOC_FAIL");
  g_schedule.fail_worker = read_count("TABTOOLS_ALLOC_FAIL_WORKER");
  g_schedule.persist = read_count("TABTOOLS_ALLOC_PERSIST") != 0;
  g_schedule.report = std::getenv("TABTOOLS_ALLOC_REPORT");
  g_schedule.nb_cpus = read_count("TABTOOLS_ALLOC_CPUS");
  g_armed = true;
}

__attribute__((destructor(65535))) void report() {
  g_armed = false;
  if (g_schedule.report == nullptr) return;
  const int fd = ::open(g_schedule.report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_number(fd, g_nb_main.load());
  ssize_t ignored = ::write(fd, " ", 1);
  write_number(fd, g_nb_worker.load());
  ignored = ::write(fd, " ", 1);
  write_number(fd, g_nb_mapping.load());
  ignored = ::write(fd, "\n", 1);
  (void)ignored;
  ::close(fd);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return should_fail() ? refuse() : __libc_malloc(size); }

void* calloc(std::size_t count, std::size_t size) {
  return should_fail() ? refuse() : __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size) {
  // A release through realloc is no allocation.
  if (memory != nullptr && size == 0) return __libc_realloc(memory, size);
  return should_fail() ? refuse() : __libc_realloc(memory, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return should_fail() ? refuse() : __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return should_fail() ? refuse() : __libc_memalign(alignment, size);
}

int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
  if (should_fail()) return ENOMEM;
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *memory = block;
  return 0;
}

void free(void* memory) { __libc_free(memory); }

void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
  return map(address, length, protection, flags, fd, offset);
}

// The same call where offsets are declared 64 bits wide.
void* mmap64(void* address, std::size_t length, int protection, int flags, int fd, off64_t offset) {
  return map(address, length, protection, flags, fd, offset);
}

void* mremap(void* address, std::size_t old_size, std::size_t size, int flags, ...) {
  void* target = nullptr;
  if ((flags & (MREMAP_FIXED | MREMAP_DONTUNMAP)) != 0) {
    va_list more;
    va_start(more, flags);
    target = va_arg(more, void*);
    va_end(more);
  }
  // A mapping that shrinks takes no memory.
  if (size > old_size && mapping_fails()) return refused_mapping();
  return reinterpret_cast<void*>(::syscall(SYS_mremap, address, old_size, size, flags, target));
}

// The CPUs the pipeline counts its workers by; the system's own answer
// unless a count is set.
int sched_getaffinity(pid_t pid, std::size_t size, cpu_set_t* set) {
  if (g_schedule.nb_cpus == 0) {
    const long got = ::syscall(SYS_sched_getaffinity, pid, size, set);
    if (got < 0) return -1;
    std::memset(reinterpret_cast<char*>(set) + got, 0, size - static_cast<std::size_t>(got));
    return 0;
  }
  CPU_ZERO_S(size, set);
  for (unsigned long cpu = 0; cpu < g_schedule.nb_cpus; ++cpu) CPU_SET_S(cpu, size, set);
  return 0;
}

}  // extern "C"
