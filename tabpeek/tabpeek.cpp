// tabpeek: loads an archive as source 1 and prints the entry listing.
#include "tabpeek/tabpeek.h"

#include <cstdio>

#include "store/database.h"

namespace {

void print_usage() {
  std::printf("Tabpeek : Database entry viewer\n");
  std::printf("Syntax : tabpeek filename.dba\n");
}

// A damaged archive is still listed, as far as it was read whole.
bool peek_archive(Database* db, const char* filename) {
  std::printf("Reading %s\n", filename);
  const e_file_result result = db->load_dba_file(filename, 1);
  if (result == e_file_result::cannot_open) {
    std::printf("Cannot open archive %s\n", filename);
    return false;
  }
  db->debug();
  if (result == e_file_result::ok) return true;
  std::printf("Damaged archive %s\n", filename);
  return false;
}

}  // namespace

int tabpeek_main(int argcount, char** argtable) {
  Database db(256);
  bool ok = false;
  if (argcount == 2) {
    ok = peek_archive(&db, argtable[1]);
  } else {
    print_usage();
  }
  // A listing cut short (a full disk, a closed pipe) is a failure.
  return std::fflush(stdout) == 0 && ok ? 0 : 1;
}
