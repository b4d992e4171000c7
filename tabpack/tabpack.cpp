// tabpack: loads table files as source 0 and saves them as one archive.
#include "tabpack/tabpack.h"

#include <cstdio>
#include <vector>

#include "common/command_line.h"
#include "common/file_classifier.h"
#include "store/database.h"

namespace {

constexpr char not_an_archive[] = "File %s is not an archive; remove it first\n";
constexpr char cannot_write_archive[] = "Cannot write archive %s\n";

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
    case e_file_result::too_many_records:
      // The count of whole records the file holds, cut record or not: the
      // loader stopped at the keys and never reached the end.
      std::printf("Table file %s holds %ju records; a table takes at most %ju\n", filename,
                  std::uintmax_t{classify_table_file(filename).nb_record},
                  std::uintmax_t{nb_keys_per_table});
      return false;
    default:
      std::printf("Damaged table file %s\n", filename);
      return false;
  }
}

bool save_archive(const Database& db, const char* filename) {
  std::printf("Saving Database\n");
  if (db.save_dba_file(filename, 0) == e_file_result::ok) return true;
  std::printf(cannot_write_archive, filename);
  return false;
}

// The archive is neither a table file named here, nor the standard output,
// nor anything but an archive it may replace.
bool archive_allowed(const char* archive, char** tables, int count) {
  std::vector<s_input_file> inputs;
  for (int i = 0; i < count; ++i) inputs.push_back({tables[i], file_id(tables[i])});
  return output_allowed(archive, inputs, stdout,
                        {Database::is_dba_file, not_an_archive, cannot_write_archive});
}

// All or nothing: the archive is written only when every table file was
// read whole; the others are still loaded, so that each fault is named.
bool pack_tables(const char* archive, char** tables, int count) {
  if (!archive_allowed(archive, tables, count)) return false;
  Database db(256);
  bool ok = true;
  for (int i = 0; i < count; ++i) ok = load_table(&db, tables[i]) && ok;
  if (ok) return save_archive(db, archive);
  std::printf("Archive %s not written\n", archive);
  return false;
}

bool run(int argcount, char** argtable) {
  switch (read_command(argcount, argtable)) {
    case e_command::help:
      print_usage();
      return true;
    case e_command::refused:
      print_usage();
      return false;
    default:
      break;
  }
  if (argcount < 3) {
    print_usage();
    return false;
  }
  return pack_tables(argtable[1], argtable + 2, argcount - 2);
}

}  // namespace

int tabpack_main(int argcount, char** argtable) {
  // The version line stands alone, without the banner.
  if (read_command(argcount, argtable) == e_command::version) {
    print_version(stdout, "tabpack");
    return exit_status(true, stdout);
  }
  std::printf("Database Archiver\n");
  return exit_status(run(argcount, argtable), stdout);
}
