// tabpack: loads table files as source 0 and saves them as one archive.
#include "tabpack/tabpack.h"

#include <cstdio>

#include "store/database.h"

namespace {

void print_usage() {
  std::printf("Syntax :\ntabpack database.dba table1.dbt table2.dbt table3.dbt ...\n");
}

// Loads one table file; names it when it could not be read whole.
bool load_table(Database* db, const char* filename) {
  std::printf("Loading %s\n", filename);
  switch (db->load_dbt_file(filename)) {
    case e_file_result::ok:
      return true;
    case e_file_result::cannot_open:
      std::printf("Cannot open table file %s\n", filename);
      return false;
    default:
      std::printf("Damaged table file %s\n", filename);
      return false;
  }
}

bool save_archive(const Database& db, const char* filename) {
  std::printf("Saving Database\n");
  if (db.save_dba_file(filename, 0) == e_file_result::ok) return true;
  std::printf("Cannot write archive %s\n", filename);
  return false;
}

// Every table file is loaded and the archive written from all that was read
// whole, even after a failure; the status still tells of the failure.
bool pack_tables(const char* archive, char** tables, int count) {
  Database db(256);
  bool ok = true;
  for (int i = 0; i < count; ++i) ok = load_table(&db, tables[i]) && ok;
  return save_archive(db, archive) && ok;
}

}  // namespace

int tabpack_main(int argcount, char** argtable) {
  std::printf("Database Archiver\n");
  bool ok = false;
  if (argcount < 3) {
    print_usage();
  } else {
    ok = pack_tables(argtable[1], argtable + 2, argcount - 2);
  }
  // A message lost on the way out is a failure too.
  return std::fflush(stdout) == 0 && ok ? 0 : 1;
}
