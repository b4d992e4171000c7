// Writing a file so that it is either complete or not there at all.
#ifndef TABTOOLS_COMMON_SAFE_FILE_H_
#define TABTOOLS_COMMON_SAFE_FILE_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <string>

// What a path names, as the system tells it (lstat, then stat through a link).
enum class e_target {
  absent,         // nothing there: a new file may be created
  regular,        // a regular file, replaced by a rename
  special,        // a device, a pipe or a socket: written directly
  directory,      // never written
  dangling_link,  // a symbolic link that names no file: refused
  unusable,       // anything the system would not tell (a loop, no access)
};

struct s_target {
  e_target kind = e_target::unusable;
  // The file to replace or create: the path itself, or for a link the real
  // path of the file it names, so that the rename replaces that file and
  // never the link (or /dev/stdout).
  std::string path;
  struct stat status = {};  // valid unless kind is absent or unusable
};

// Asks the system what target names; never fails, the kind tells.
s_target inspect_target(const char* target);

// How SafeFile::open ended.
enum class e_open_result {
  ok,
  dangling_link,  // the target is a link that names no file
  not_writable,   // an existing file the user may not write
  cannot_create,  // a directory, or no temporary file (or device) could be opened
};

// Writes a target file through a temporary file beside it, renamed over the
// target only once everything was written and closed without error. A target
// that exists and is not a regular file (a device, a pipe) is written
// directly. A replaced file keeps its permission bits; a new one gets 0666
// less the umask. An object that is destroyed without a successful commit()
// removes its temporary file, so the previous target stays as it was; so
// does every signal whose default action ends the program (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
// SIGVTALRM, SIGPROF), also a second one during the removal, before the
// program ends by the signal's default action. Only SIGKILL leaves it.
class SafeFile {
 public:
  SafeFile() = default;
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;
  ~SafeFile();

  // Creates the temporary file (or opens the device). Anything but ok
  // leaves nothing behind and the target untouched.
  e_open_result open(const char* target);
  // Writes into stream instead, which it takes over and closes, as it
  // writes a device: directly, with nothing to rename and nothing to remove
  // (a memory stream, for a caller that checks the bytes).
  void open(std::FILE* stream);

  // Appends size bytes. Returns false once any write has failed; later
  // writes are then skipped and commit() fails.
  bool write(const void* data, std::size_t size);

  // Flushes, closes and renames into place. Returns false when any step
  // failed, or when the target changed since open(): something appeared
  // where there was nothing, or the file there is no longer the one that
  // was (a new file, a pipe, a link put in its place). The temporary file is
  // then removed and the target untouched.
  bool commit();

  // commit() in two steps, so that several files can all be complete
  // before the first one is renamed: complete() flushes and closes (false,
  // and the temporary file removed, when that failed); publish() puts a
  // completed file into place as commit() does (false, and nothing
  // renamed, otherwise).
  bool complete();
  // hold_replaced: the file it replaced stays held, its blocks not yet
  // given back, until release_replaced() (or the object's end). Freeing a
  // file's blocks may wait on the device, so that several files renamed
  // one after another can then be let go of at the same time.
  bool publish(bool hold_replaced = false);
  void release_replaced() { release_target(); }

  // Drops everything written so far; the target stays as it was.
  void abort();

  // Bytes appended so far.
  std::size_t position() const { return p_position; }
  // The descriptor written to, -1 when none is open: only for asking the
  // system about the file, never for writing past the stream.
  int descriptor() const { return p_file != nullptr ? ::fileno(p_file) : -1; }

 private:
  bool open_temp(const s_target& target);
  bool put_in_place();
  void forget_temp();
  void release_target();

  std::FILE* p_file = nullptr;
  std::string p_target;
  std::string p_temp;  // empty when writing the target directly
  std::size_t p_position = 0;
  bool p_failed = false;
  bool p_complete = false;  // complete() succeeded; publish() not yet called
  // What the target was at open(): nothing, or the file of this identity.
  bool p_creates = false;
  dev_t p_device = 0;
  ino_t p_inode = 0;
  int p_held = -1;  // the file replaced, while the temporary file is written
};

#endif  // TABTOOLS_COMMON_SAFE_FILE_H_
