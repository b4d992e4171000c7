// tabpeek: loads an archive as source 1 and prints the entry listing.
#include "tabpeek/tabpeek.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/command_line.h"
#include "common/system_reason.h"
#include "common/input_check.h"
#include "store/database.h"

namespace {

void print_usage() {
  std::printf("Tabpeek : Database entry viewer\n");
  std::printf("Syntax : tabpeek filename.dba\n");
}

// After the listing of an archive loaded with result; cut_short: entries
// are missing because the file was cut short while it was read.
bool finish_listing(e_file_result result, const char* filename, bool cut_short = false) {
  if (result == e_file_result::ok) return true;
  if (cut_short) std::printf(input_msg::cut_short, filename);
  std::printf(input_msg::damaged_archive, filename);
  return false;
}

// A damaged archive is still listed, as far as it was read whole; one
// whose entries ascend is listed as it is read.
bool peek_archive(Database* db, const char* filename) {
  std::printf("Reading %s\n", filename);
  e_file_result result = e_file_result::ok;
  bool cut_short = false;
  if (Database::list_dba_file(filename, 1, &result, &cut_short)) return finish_listing(result, filename, cut_short);
  errno = 0;
  // The listing shows tags and lengths alone: the bytes stay in the file.
  result = db->load_dba_file(filename, 1, Database::e_bytes_kept::in_file);
  if (result == e_file_result::cannot_open) {
    const int error = errno;
    const e_input_check why = check_input(filename);
    std::printf(input_message(why, "Cannot open archive %s\n"), filename);
    if (why == e_input_check::ok) {
      std::fflush(stdout);
      say_reason(stderr, "tabpeek", filename, error);
    }
    return false;
  }
  if (result == e_file_result::out_of_memory) {
    say_out_of_memory(stdout, filename);
    return false;
  }
  db->debug();
  return finish_listing(result, filename);
}

bool run(Database* db, int argcount, char** argtable) {
  switch (read_command(argcount, argtable)) {
    case e_command::help:
      print_usage();
      return true;
    case e_command::version:
      print_version(stdout, "tabpeek");
      return true;
    case e_command::refused:
      break;
    case e_command::run:
      if (argcount == 2) return peek_archive(db, argtable[1]);
      break;
  }
  print_usage();
  return false;
}

}  // namespace

int tabpeek_main(int argcount, char** argtable) {
  const char* archive = argcount == 2 ? argtable[1] : nullptr;
  const auto peek = [&] {
    const std::unique_ptr<Database> db = Database::create(256);
    if (db == nullptr) {
      say_out_of_memory(stdout, archive);
      return 1;
    }
    return run(db.get(), argcount, argtable) ? 0 : 1;
  };
  // A listing cut short anywhere (a full disk, a closed pipe) is a failure.
  return exit_status(run_within_memory(peek, stdout, archive) == 0, stdout);
}
