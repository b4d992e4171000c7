// Temporary-file-and-rename writer shared by the archive writer and the converter.
#include "common/safe_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>

namespace {

constexpr std::size_t stream_buffer_size = 1 << 16;
constexpr int temp_name_chars = 8;
constexpr int temp_name_attempts = 100;
constexpr mode_t permission_bits = 0777;

// The temporary files a signal must remove. A signal handler can reach no
// object, only static storage, so these pointers are the whole of it: each
// points into an open SafeFile's own p_temp and is cleared before that
// string changes. A program writes one file at a time, or a few (one per
// table) that are all complete before the first is renamed.
constexpr int max_pending = 256;
std::atomic<const char*> pending_temps[max_pending];
static_assert(std::atomic<const char*>::is_always_lock_free,
              "the handler needs a lock-free pointer");

// The slot that now holds path; false when every slot is taken.
bool keep_pending(const char* path) {
  for (std::atomic<const char*>& slot : pending_temps) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path)) return true;
  }
  return false;
}

// Every signal whose default action ends the program.
constexpr int removal_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

sigset_t removal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : removal_signals) sigaddset(&set, signal_number);
  return set;
}

// Async-signal-safe: one unlink, then the signal again with its default
// action. While it runs, the handler's mask holds back every other removal
// signal on this thread, and the handler stays in place until the unlink is
// done, so a second signal (timeout sends one to the program and one to its
// group) cannot end the program first; on another thread it runs this same
// unlink before it ends anything.
void remove_temp_and_end(int signal_number) {
  for (std::atomic<const char*>& slot : pending_temps) {
    const char* path = slot.load();
    if (path != nullptr) ::unlink(path);
  }
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::raise(signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

// Set once the handlers are in place, so that each later file costs no
// system call for them: the handler stays, and with no temporary file
// pending it only ends the program as the default action would. Cleared in
// a child after fork(), which may set its own dispositions before it writes.
std::atomic<bool> handlers_installed{false};

void forget_installed_handlers() { handlers_installed.store(false); }

// Only signals that still have their default action get the handler: an
// ignored one (nohup, a file-size limit with SIGXFSZ ignored) stays ignored,
// and a handler of the program's own stays.
void install_removal_handlers() {
  if (handlers_installed.load()) return;
  for (const int signal_number : removal_signals) {
    struct sigaction current = {};
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction handler = {};
    handler.sa_handler = remove_temp_and_end;
    handler.sa_mask = removal_set();
    handler.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &handler, nullptr);
  }
  // Without the watch a child could not be told: it asks at every file then.
  static const bool fork_watched =
      ::pthread_atfork(nullptr, nullptr, forget_installed_handlers) == 0;
  if (fork_watched) handlers_installed.store(true);
}

// Blocks the removal signals while a temporary file is created and made
// known to the handler, so that no signal falls between the two.
class RemovalSignalsBlocked {
 public:
  RemovalSignalsBlocked() {
    const sigset_t blocked = removal_set();
    ::pthread_sigmask(SIG_BLOCK, &blocked, &p_saved);
  }
  RemovalSignalsBlocked(const RemovalSignalsBlocked&) = delete;
  RemovalSignalsBlocked& operator=(const RemovalSignalsBlocked&) = delete;
  ~RemovalSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &p_saved, nullptr); }

 private:
  sigset_t p_saved;
};

// Eight unpredictable name characters. Should the system have no random
// bytes to give, the clock and the attempt still make the names differ.
std::string random_chars(int attempt) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[temp_name_chars];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                             (static_cast<unsigned long long>(::getpid()) << 20) ^
                             static_cast<unsigned long long>(attempt) << 40;
    for (unsigned char& byte : bytes) {
      mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(mix >> 56);
    }
  }
  std::string chars;
  for (const unsigned char byte : bytes) chars += alphabet[byte % (sizeof alphabet - 1)];
  return chars;
}

// The folder part of path with its slash, or "" for a name alone.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

e_target kind_of(mode_t mode) {
  if (S_ISREG(mode)) return e_target::regular;
  if (S_ISDIR(mode)) return e_target::directory;
  return e_target::special;
}

// The real path of the regular file a link names, checked to be that very
// file (a /proc/self/fd link of a deleted file names no path).
bool resolve_link(const char* target, s_target* found) {
  char* real = ::realpath(target, nullptr);
  if (real == nullptr) return false;
  found->path = real;
  std::free(real);
  struct stat real_status = {};
  return ::lstat(found->path.c_str(), &real_status) == 0 && S_ISREG(real_status.st_mode) &&
         real_status.st_dev == found->status.st_dev && real_status.st_ino == found->status.st_ino;
}

// The replaced file's owner (where the system allows it) and permission bits.
bool keep_permissions(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    // Only a privileged user may give a file away; others keep their own.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
  }
  return ::fchmod(fd, old.st_mode & permission_bits) == 0;
}

// Renames from to to unless something is at to: where the file system has
// no such rename, a hard link, which never replaces either, then the unlink.
bool rename_no_replace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from, to) != 0) return false;
  ::unlink(from);
  return true;
}

}  // namespace

s_target inspect_target(const char* target) {
  s_target found;
  found.path = target;
  if (::lstat(target, &found.status) != 0) {
    found.kind = errno == ENOENT ? e_target::absent : e_target::unusable;
    return found;
  }
  if (S_ISLNK(found.status.st_mode)) {
    if (::stat(target, &found.status) != 0) {
      found.kind = errno == ENOENT ? e_target::dangling_link : e_target::unusable;
      return found;
    }
    if (S_ISREG(found.status.st_mode) && !resolve_link(target, &found)) {
      found.kind = e_target::unusable;
      return found;
    }
  }
  found.kind = kind_of(found.status.st_mode);
  return found;
}

SafeFile::~SafeFile() { abort(); }

e_open_result SafeFile::open(const char* target) {
  abort();
  p_position = 0;
  p_failed = false;
  const s_target found = inspect_target(target);
  p_target = found.path;
  p_creates = found.kind == e_target::absent;
  p_device = found.status.st_dev;
  p_inode = found.status.st_ino;
  switch (found.kind) {
    case e_target::dangling_link:
      return e_open_result::dangling_link;
    case e_target::directory:
    case e_target::unusable:
      return e_open_result::cannot_create;
    case e_target::special:
      p_file = std::fopen(target, "wb");
      return p_file != nullptr ? e_open_result::ok : e_open_result::cannot_create;
    case e_target::regular:
      if (::access(found.path.c_str(), W_OK) != 0) return e_open_result::not_writable;
      break;
    case e_target::absent:
      break;
  }
  install_removal_handlers();
  if (!open_temp(found)) return e_open_result::cannot_create;
  // The file replaced is held (without reading it) until the commit, so
  // that the system gives its inode number to no file put in its place
  // meanwhile. Held after the temporary file, which needs a descriptor
  // more: without one to spare the check goes on by device and inode.
  if (found.kind == e_target::regular) {
    p_held = ::open(found.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  }
  return e_open_result::ok;
}

void SafeFile::open(std::FILE* stream) {
  abort();
  p_position = 0;
  p_failed = false;
  p_target.clear();
  p_creates = false;
  p_file = stream;
}

// Creates a fresh temporary file beside the target with a random name;
// O_EXCL never reuses or clobbers an existing file, so stale ones from a
// killed run are simply passed by. A replacement starts private (0600) and
// takes the old file's bits; a new file gets 0666 less the umask.
bool SafeFile::open_temp(const s_target& target) {
  const std::string folder = folder_of(target.path);
  const bool replaces = target.kind == e_target::regular;
  for (int attempt = 0; attempt < temp_name_attempts; ++attempt) {
    int fd = -1;
    int open_error = 0;
    {
      RemovalSignalsBlocked blocked;
      p_temp = folder + "." + random_chars(attempt) + ".tmp";
      fd = ::open(p_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666);
      open_error = errno;
      if (fd >= 0 && !keep_pending(p_temp.c_str())) {
        ::close(fd);
        ::unlink(p_temp.c_str());
        fd = -1;
        open_error = EMFILE;
      }
    }
    if (fd < 0) {
      if (open_error == EEXIST) continue;
      break;
    }
    if ((!replaces || keep_permissions(fd, target.status)) &&
        (p_file = ::fdopen(fd, "wb")) != nullptr) {
      std::setvbuf(p_file, nullptr, _IOFBF, stream_buffer_size);
      return true;
    }
    ::close(fd);
    ::unlink(p_temp.c_str());
    break;
  }
  forget_temp();
  return false;
}

void SafeFile::forget_temp() {
  for (std::atomic<const char*>& slot : pending_temps) {
    const char* mine = p_temp.c_str();
    if (slot.compare_exchange_strong(mine, nullptr)) break;
  }
  p_temp.clear();
}

bool SafeFile::write(const void* data, std::size_t size) {
  if (p_file == nullptr || p_failed) return false;
  if (size > 0 && std::fwrite(data, 1, size, p_file) != size) {
    p_failed = true;
    return false;
  }
  p_position += size;
  return true;
}

bool SafeFile::commit() { return complete() && publish(); }

bool SafeFile::complete() {
  if (p_file == nullptr) return false;
  bool ok = !p_failed && std::fflush(p_file) == 0;
  ok = (std::fclose(p_file) == 0) && ok;
  p_file = nullptr;
  p_complete = ok;
  if (!ok) abort();
  return ok;
}

bool SafeFile::publish(bool hold_replaced) {
  if (!p_complete) return false;
  p_complete = false;
  bool ok = true;
  if (!p_temp.empty()) {
    ok = put_in_place();
    if (!ok) ::unlink(p_temp.c_str());
    forget_temp();
  }
  if (!hold_replaced) release_target();
  return ok;
}

// What the target was at open() is asked again just before it changes: a
// new file goes only where nothing appeared meanwhile, a replacement only
// over the very file that was there (not a file, pipe or link put in its
// place).
bool SafeFile::put_in_place() {
  if (p_creates) return rename_no_replace(p_temp.c_str(), p_target.c_str());
  struct stat now = {};
  if (::lstat(p_target.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != p_device ||
      now.st_ino != p_inode) {
    return false;
  }
  return std::rename(p_temp.c_str(), p_target.c_str()) == 0;
}

void SafeFile::abort() {
  p_complete = false;
  if (p_file != nullptr) {
    std::fclose(p_file);
    p_file = nullptr;
  }
  if (!p_temp.empty()) {
    ::unlink(p_temp.c_str());
    forget_temp();
  }
  release_target();
}

void SafeFile::release_target() {
  if (p_held >= 0) ::close(p_held);
  p_held = -1;
}
