// tabpack: loads table files as source 0 and saves them as one archive.
#include "tabpack/tabpack.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "common/command_line.h"
#include "common/input_check.h"
#include "common/table_header.h"
#include "store/database.h"

namespace {

constexpr char not_an_archive[] = "File %s is not an archive; remove it first\n";
constexpr char cannot_write_archive[] = "Cannot write archive %s\n";

void print_usage() {
  std::printf("Syntax :\ntabpack database.dba table1.dbt table2.dbt table3.dbt ...\n");
}

constexpr char cannot_open_table[] = "Cannot open table file %s\n";
constexpr char holds_records[] = "Table file %s holds %ju records; a table takes at most 65536\n";
constexpr char holds_more_records[] = "Table file %s holds more than 65536 records; a table takes at most 65536\n";
constexpr char keys_would_pass[] = "Table file %s: the keys of table %u would pass 65535 (%u already used)\n";
constexpr char its_keys_would_pass[] = "Table file %s: the keys of its table would pass 65535 (%u already used)\n";

// The table ID in a regular file's header, or -1. Only a regular file is
// opened a second time: a pipe's bytes are gone once read.
int table_in_header(const char* filename) {
  struct stat status = {};
  if (::stat(filename, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  std::FILE* file = std::fopen(filename, "rb");
  if (file == nullptr) return -1;
  unsigned char header[dbt_header_size];
  const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
  std::fclose(file);
  return read ? decode_table_header(header).f_tableID : -1;
}

// Why a table file gave more records than its table has keys left: the
// loader took every key from the first free one up to 65535, so the keys
// earlier files used are those it did not take.
void name_too_many(const char* filename, dword added) {
  const unsigned used = 65536 - added;
  const int table = table_in_header(filename);
  if (used > 0 && table >= 0) {
    std::printf(keys_would_pass, filename, static_cast<unsigned>(table), used);
  } else if (used > 0) {
    std::printf(its_keys_would_pass, filename, used);
  } else if (table >= 0) {
    std::printf(holds_records, filename, Database::dbt_record_count(filename));
  } else {
    std::printf(holds_more_records, filename);
  }
}

// Loads one table file; names it when it could not be read whole.
bool load_table(Database* db, const char* filename) {
  std::printf("Loading %s\n", filename);
  const dword before = db->nb_entry();
  switch (db->load_dbt_file(filename)) {
    case e_file_result::ok:
      return true;
    case e_file_result::cannot_open:
      std::printf(input_message(check_input(filename), cannot_open_table), filename);
      return false;
    case e_file_result::too_many_records:
      name_too_many(filename, db->nb_entry() - before);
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
