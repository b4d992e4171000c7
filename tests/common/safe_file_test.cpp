// Tests of the safe writer: targets, temporary files, permissions, signals.
#include "common/safe_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common_files.h"

namespace {

const char previous[] = "previous contents";
const char replacement[] = "new contents";

// A temporary name of the writer: a dot, eight characters, ".tmp".
bool is_temp_name(const std::string& name) {
  return name.size() == 13 && name[0] == '.' && name.compare(9, 4, ".tmp") == 0;
}

// Writes text to target through a SafeFile and commits; true when all went well.
bool write_safely(const std::string& target, const std::string& text) {
  SafeFile file;
  return file.open(target.c_str()) == e_open_result::ok && file.write(text.data(), text.size()) &&
         file.commit();
}

// Runs body in a child process and returns its wait status.
template <typename Body>
int in_child(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// How many of the process's descriptors name path's file after its removal.
int held_removed(const std::string& path) {
  int held = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    char link[4096];
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(name.c_str(), link, sizeof link);
    if (size > 0 && std::string(link, static_cast<std::size_t>(size)) == path + " (deleted)") ++held;
  }
  return held;
}

}  // namespace

TEST(SafeFile, TellsWhatATargetIs) {
  TempDir dir;
  write_text(dir.path("file"), previous);
  ASSERT_EQ(::mkdir(dir.path("folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("file", dir.path("to_file").c_str()), 0);
  ASSERT_EQ(::symlink("to_file", dir.path("to_link").c_str()), 0);
  ASSERT_EQ(::symlink("nothing", dir.path("to_nothing").c_str()), 0);
  ASSERT_EQ(::symlink("folder", dir.path("to_folder").c_str()), 0);
  ASSERT_EQ(::symlink("loop", dir.path("loop").c_str()), 0);
  struct s_case {
    std::string target;
    e_target kind;
    std::string path;
  };
  const std::string file = real_path(dir.path("file"));
  const s_case cases[] = {
      {dir.path("absent"), e_target::absent, dir.path("absent")},
      {dir.path("file"), e_target::regular, dir.path("file")},
      {dir.path("folder"), e_target::directory, dir.path("folder")},
      {dir.path("to_file"), e_target::regular, file},
      {dir.path("to_link"), e_target::regular, file},
      {dir.path("to_nothing"), e_target::dangling_link, dir.path("to_nothing")},
      {dir.path("to_folder"), e_target::directory, dir.path("to_folder")},
      {dir.path("loop"), e_target::unusable, dir.path("loop")},
      {"/dev/null", e_target::special, "/dev/null"},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.target);
    const s_target found = inspect_target(c.target.c_str());
    EXPECT_EQ(found.kind, c.kind);
    EXPECT_EQ(found.path, c.path);
  }
}

// Until commit() the target keeps its bytes and one short temporary file
// stands beside it; commit() renames it over the target.
TEST(SafeFile, ReplacesTheTargetOnlyOnCommit) {
  TempDir dir;
  const std::string target = dir.path("target");
  write_text(target, previous);
  SafeFile file;
  ASSERT_EQ(file.open(target.c_str()), e_open_result::ok);
  ASSERT_TRUE(file.write(replacement, sizeof replacement - 1));
  const std::vector<std::string> during = names_in(dir);
  ASSERT_EQ(during.size(), 2u);
  EXPECT_TRUE(is_temp_name(during[0])) << during[0];
  EXPECT_EQ(read_text(target), previous);
  EXPECT_EQ(file.position(), sizeof replacement - 1);
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(read_text(target), replacement);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"target"});
}

TEST(SafeFile, APublishedFileCanHoldTheOneItReplaced) {
  TempDir dir;
  const std::string target = dir.path("target");
  for (const bool hold : {false, true}) {
    SCOPED_TRACE(hold ? "held" : "let go");
    write_text(target, previous);
    SafeFile file;
    ASSERT_EQ(file.open(target.c_str()), e_open_result::ok);
    ASSERT_TRUE(file.write(replacement, sizeof replacement - 1));
    ASSERT_TRUE(file.complete());
    ASSERT_TRUE(file.publish(hold));
    EXPECT_EQ(read_text(target), replacement);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"target"});
    EXPECT_EQ(held_removed(target), hold ? 1 : 0);
    file.release_replaced();
    EXPECT_EQ(held_removed(target), 0);
  }
}

TEST(SafeFile, AbortAndDestructionKeepThePreviousFile) {
  TempDir dir;
  const std::string target = dir.path("target");
  write_text(target, previous);
  {
    SafeFile file;
    ASSERT_EQ(file.open(target.c_str()), e_open_result::ok);
    file.write(replacement, sizeof replacement - 1);
    file.abort();
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"target"});
    EXPECT_FALSE(file.commit());
    ASSERT_EQ(file.open(target.c_str()), e_open_result::ok);
    file.write(replacement, sizeof replacement - 1);
  }
  EXPECT_EQ(read_text(target), previous);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"target"});
}

// The link stays a link; the file it names gets the new bytes.
TEST(SafeFile, ReplacesTheFileALinkNames) {
  TempDir dir;
  write_text(dir.path("file"), previous);
  ASSERT_EQ(::symlink("file", dir.path("link").c_str()), 0);
  ASSERT_TRUE(write_safely(dir.path("link"), replacement));
  struct stat status = {};
  ASSERT_EQ(::lstat(dir.path("link").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(read_text(dir.path("file")), replacement);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"file", "link"}));
}

TEST(SafeFile, RefusesWhatItMustNotReplace) {
  TempDir dir;
  ASSERT_EQ(::symlink("nothing", dir.path("to_nothing").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.path("folder").c_str(), 0700), 0);
  struct s_case {
    std::string target;
    e_open_result result;
  };
  const s_case cases[] = {
      {dir.path("to_nothing"), e_open_result::dangling_link},
      {dir.path("folder"), e_open_result::cannot_create},
      {dir.path("no/such/folder"), e_open_result::cannot_create},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.target);
    SafeFile file;
    EXPECT_EQ(file.open(c.target.c_str()), c.result);
    EXPECT_FALSE(file.write(replacement, 1));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"folder", "to_nothing"}));
  }
}

TEST(SafeFile, ReplacedFilesKeepTheirPermissionBits) {
  for (const mode_t mode : {0600, 0640, 0604, 0755, 0444}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    const std::string target = dir.path("target");
    write_text(target, previous);
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    // A file the user may not write is refused; the super-user may write any.
    if ((mode & 0200) == 0 && ::geteuid() != 0) continue;
    ASSERT_TRUE(write_safely(target, replacement));
    EXPECT_EQ(mode_of(target), mode);
    EXPECT_EQ(read_text(target), replacement);
  }
}

TEST(SafeFile, NewFilesFollowTheUmask) {
  for (const mode_t mask : {022, 077, 002}) {
    SCOPED_TRACE(mask);
    TempDir dir;
    const mode_t saved = ::umask(mask);
    const bool written = write_safely(dir.path("new"), replacement);
    ::umask(saved);
    ASSERT_TRUE(written);
    EXPECT_EQ(mode_of(dir.path("new")), 0666 & ~mask);
  }
}

// In a folder anyone may write, so that only the file's own bits stop it.
TEST(SafeFile, RefusesAFileTheUserMayNotWrite) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path("").c_str(), 0777), 0);
  const std::string target = dir.path("target");
  write_text(target, previous);
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  const int status = as_unprivileged_user(
      [](const std::string& path) {
        SafeFile file;
        ::_exit(file.open(path.c_str()) == e_open_result::not_writable ? 0 : 1);
      },
      target);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_text(target), previous);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"target"});
}

// A name of 252 bytes leaves no room for a suffix, and old temporary
// files of any name are passed by and left alone.
TEST(SafeFile, LongNamesAndStaleTemporaryFiles) {
  TempDir dir;
  const std::string long_target = dir.path(std::string(252, 'n'));
  write_text(long_target, previous);
  EXPECT_TRUE(write_safely(long_target, replacement));
  EXPECT_EQ(read_text(long_target), replacement);
  std::vector<std::string> stale;
  for (int i = 0; i < 100; ++i) {
    stale.push_back(dir.path("target.tmp" + (i == 0 ? std::string() : std::to_string(i))));
    stale.push_back(dir.path("." + std::to_string(10000000 + i) + ".tmp"));
  }
  for (const std::string& path : stale) write_text(path, "stale");
  const std::string target = dir.path("target");
  EXPECT_TRUE(write_safely(target, replacement));
  EXPECT_EQ(read_text(target), replacement);
  for (const std::string& path : stale) EXPECT_EQ(read_text(path), "stale") << path;
  EXPECT_EQ(names_in(dir).size(), stale.size() + 2);
}

// In a child, writes to a SafeFile on target and raises signal_number:
// once, or twice at once (one sent to the process, one to its thread, both
// pending when the thread goes on, so that the second arrives while the
// first is handled). Returns the child's wait status.
namespace {
int signalled_while_writing(const std::string& target, int signal_number, bool twice) {
  return in_child([&] {
    std::signal(signal_number, SIG_DFL);
    SafeFile file;
    if (file.open(target.c_str()) != e_open_result::ok) ::_exit(2);
    file.write(replacement, sizeof replacement - 1);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::sigprocmask(SIG_BLOCK, &only, nullptr);
    ::kill(::getpid(), signal_number);
    if (twice) ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), signal_number);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(3);
  });
}
}  // namespace

// Each signal whose default action ends the program ends it so, and takes
// the temporary file with it, also when a second one comes during the
// removal; the previous file keeps its bytes.
TEST(SafeFile, SignalsRemoveTheTemporaryFile) {
  const int ending_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGALRM,
                                SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
  for (const int signal_number : ending_signals) {
    for (const bool twice : {false, true}) {
      SCOPED_TRACE(std::to_string(signal_number) + (twice ? " twice" : " once"));
      TempDir dir;
      const std::string target = dir.path("target");
      write_text(target, previous);
      const int status = signalled_while_writing(target, signal_number, twice);
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), signal_number);
      EXPECT_EQ(read_text(target), previous);
      EXPECT_EQ(names_in(dir), std::vector<std::string>{"target"});
    }
  }
}

// What is at the target is asked again just before the rename: something
// put there while the file was written stays, and the commit fails.
TEST(SafeFile, ATargetChangedDuringTheWriteIsLeftAlone) {
  struct s_case {
    const char* name;
    bool existed;                              // a file was there at open()
    void (*put)(const std::string& target);    // what takes its place meanwhile
    bool (*is_left)(const std::string& target);
  };
  const s_case cases[] = {
      {"a file where there was none", false,
       [](const std::string& target) { write_text(target, previous); },
       [](const std::string& target) { return read_text(target) == previous; }},
      {"a pipe where there was none", false,
       [](const std::string& target) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); },
       [](const std::string& target) {
         struct stat status = {};
         return ::lstat(target.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
       }},
      {"another file in place of the file", true,
       [](const std::string& target) {
         ASSERT_EQ(::unlink(target.c_str()), 0);
         write_text(target, "other");
       },
       [](const std::string& target) { return read_text(target) == "other"; }},
      {"a link in place of the file", true,
       [](const std::string& target) {
         ASSERT_EQ(::unlink(target.c_str()), 0);
         ASSERT_EQ(::symlink("elsewhere", target.c_str()), 0);
       },
       [](const std::string& target) {
         struct stat status = {};
         return ::lstat(target.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
       }},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.path("target");
    if (c.existed) write_text(target, previous);
    SafeFile file;
    ASSERT_EQ(file.open(target.c_str()), e_open_result::ok);
    ASSERT_TRUE(file.write(replacement, sizeof replacement - 1));
    c.put(target);
    EXPECT_FALSE(file.commit());
    EXPECT_TRUE(c.is_left(target));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"target"});
  }
}

// A write past the file-size limit raises SIGXFSZ in the middle of a write.
TEST(SafeFile, AFileSizeLimitRemovesTheTemporaryFile) {
  TempDir dir;
  const std::string target = dir.path("target");
  write_text(target, previous);
  const int status = in_child([&] {
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string block(1 << 20, 'x');
    SafeFile file;
    if (file.open(target.c_str()) != e_open_result::ok) ::_exit(2);
    file.write(block.data(), block.size());
    file.commit();
    ::_exit(3);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(read_text(target), previous);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"target"});
}

// An ignored signal stays ignored, and once committed the file is safe
// from the handler.
TEST(SafeFile, IgnoredSignalsAndCommittedFilesStayAlone) {
  TempDir dir;
  const std::string target = dir.path("target");
  write_text(target, previous);
  const int status = in_child([&] {
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
    SafeFile file;
    if (file.open(target.c_str()) != e_open_result::ok) ::_exit(2);
    std::raise(SIGHUP);
    file.write(replacement, sizeof replacement - 1);
    if (!file.commit()) ::_exit(4);
    std::raise(SIGTERM);
    ::_exit(3);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(read_text(target), replacement);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"target"});
}

TEST(SafeFile, DevicesAreWrittenDirectly) {
  SafeFile file;
  ASSERT_EQ(file.open("/dev/null"), e_open_result::ok);
  EXPECT_TRUE(file.write(replacement, sizeof replacement - 1));
  EXPECT_TRUE(file.commit());
  ASSERT_EQ(file.open("/dev/full"), e_open_result::ok);
  file.write(replacement, sizeof replacement - 1);
  EXPECT_FALSE(file.commit());
}

namespace {

// A stream that keeps what is written to it and counts its closes.
struct s_kept_stream {
  std::string text;
  int nb_close = 0;
};

std::FILE* open_kept(s_kept_stream* kept) {
  cookie_io_functions_t calls = {};
  calls.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
    static_cast<s_kept_stream*>(cookie)->text.append(data, size);
    return static_cast<ssize_t>(size);
  };
  calls.close = [](void* cookie) {
    ++static_cast<s_kept_stream*>(cookie)->nb_close;
    return 0;
  };
  return fopencookie(kept, "w", calls);
}

}  // namespace

// A stream given to the writer is written directly and closed once, whether
// the writing is committed, aborted or dropped.
TEST(SafeFile, WritesIntoAStreamItTakesOver) {
  enum class e_end { commit, abort, destroy };
  for (const e_end end : {e_end::commit, e_end::abort, e_end::destroy}) {
    SCOPED_TRACE(static_cast<int>(end));
    s_kept_stream kept;
    {
      SafeFile file;
      std::FILE* stream = open_kept(&kept);
      ASSERT_NE(stream, nullptr);
      file.open(stream);
      ASSERT_TRUE(file.write(replacement, sizeof replacement - 1));
      EXPECT_EQ(file.position(), sizeof replacement - 1);
      if (end == e_end::commit) {
        EXPECT_TRUE(file.commit());
      } else if (end == e_end::abort) {
        file.abort();
      }
      if (end != e_end::destroy) {
        EXPECT_EQ(kept.nb_close, 1);
        EXPECT_FALSE(file.commit());
      }
    }
    EXPECT_EQ(kept.nb_close, 1);
    EXPECT_EQ(kept.text, replacement);
  }
}
