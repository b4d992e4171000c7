// tabpack: loads table files as source 0 and saves them as one archive.
#include "tabpack/tabpack.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/command_line.h"
#include "common/file_look.h"
#include "common/input_check.h"
#include "common/system_reason.h"
#include "common/file_classifier.h"
#include "store/database.h"

namespace {

constexpr char program[] = "tabpack";
constexpr char not_an_archive[] = "File %s is not an archive (nor a whole one): nothing written\n";
constexpr char looks_like_table_file[] =
    "File %s looks like a table file, not an archive: nothing written (arguments swapped?)\n";
constexpr char looks_like_text_table[] =
    "File %s looks like a text table, not an archive: nothing written\n";
constexpr char looks_like_text[] = "File %s looks like a text file, not an archive: nothing written\n";
constexpr char cannot_write_archive[] = "Cannot write archive %s\n";
constexpr char not_written[] = "Archive %s not written\n";
constexpr char length_changes[] =
    "%s: %s: warning: table %u has records of %u bytes here, of %u bytes in %s\n";
constexpr char strict_failed[] = "Archive %s not written: %" PRIu64 " warnings with -strict\n";

// What the options before the archive's name ask for.
struct s_pack_options {
  bool strict = false;  // a warning fails the run
  bool nowarn = false;  // warnings are not shown
};

// The record length and file of the first table file of each table ID.
struct s_table_lengths {
  std::uint16_t length[256] = {};
  const char* first[256] = {};
  std::uint64_t nb_warning = 0;
};

void print_usage() {
  std::printf("Syntax :\ntabpack database.dba table1.dbt table2.dbt table3.dbt ...\n");
}

// The message for an existing archive name that is no archive, by what it is.
const char* refusal(const char* path) {
  switch (look_of(path)) {
    case e_file_look::table_file:
      return looks_like_table_file;
    case e_file_look::text_table:
      return looks_like_text_table;
    case e_file_look::text:
      return looks_like_text;
    default:
      return not_an_archive;
  }
}

// A table file whose records are not as long as an earlier one's of its
// table ID: the archive would mix them under one table. header is the
// file's as its load read it.
void check_length(const char* filename, const fs_dbtable_header& header, const s_pack_options& options,
                  s_table_lengths* seen) {
  const unsigned table = header.f_tableID;
  if (seen->first[table] == nullptr) {
    seen->first[table] = filename;
    seen->length[table] = header.f_length;
  } else if (seen->length[table] != header.f_length) {
    ++seen->nb_warning;
    if (options.nowarn) return;
    std::fprintf(stderr, length_changes, program, filename, table, unsigned{header.f_length},
                 unsigned{seen->length[table]}, seen->first[table]);
  }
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
  const unsigned used = nb_keys_per_table - added;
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

// Loads one table file, its header into *header; names it when it could
// not be read whole.
bool load_table(Database* db, const char* filename, fs_dbtable_header* header) {
  std::printf("Loading %s\n", filename);
  const dword before = db->nb_entry();
  errno = 0;
  // The records stay in the file until the archive is written.
  switch (db->load_dbt_file(filename, Database::e_bytes_kept::in_file, header)) {
    case e_file_result::ok:
      return true;
    case e_file_result::cannot_open: {
      const int error = errno;
      const e_input_check why = check_input(filename);
      std::printf(input_message(why, cannot_open_table), filename);
      if (why == e_input_check::ok) {
        std::fflush(stdout);
        say_reason(stderr, program, filename, error);
      }
      return false;
    }
    case e_file_result::too_many_records:
      name_too_many(filename, db->nb_entry() - before);
      return false;
    case e_file_result::out_of_memory:
      say_out_of_memory(stdout, filename);
      return false;
    default:
      std::printf("Damaged table file %s\n", filename);
      return false;
  }
}

// The size of a table file; 0 when it cannot be told. Taken after each
// load, to tell which file was cut short by the time its records were
// written.
std::uint64_t size_of(const char* path) {
  struct stat status = {};
  return ::stat(path, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

void name_cut_files(char** tables, const std::vector<std::uint64_t>& sizes) {
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (size_of(tables[i]) < sizes[i]) std::printf(input_msg::cut_short, tables[i]);
  }
}

// After "Saving Database": the save's result, named as it needs.
bool name_save_result(e_file_result saved, const char* filename, char** tables,
                      const std::vector<std::uint64_t>& sizes) {
  const int error = errno;
  if (saved == e_file_result::ok) return true;
  if (saved == e_file_result::damaged) {
    name_cut_files(tables, sizes);
    std::printf(not_written, filename);
    return false;
  }
  if (said_out_of_memory(stdout, filename, error, out_of_memory_writing)) return false;
  std::printf(cannot_write_archive, filename);
  std::fflush(stdout);
  say_reason(stderr, program, filename, error);
  return false;
}

bool save_archive(const Database& db, const char* filename, char** tables, const std::vector<std::uint64_t>& sizes) {
  std::printf("Saving Database\n");
  errno = 0;
  return name_save_result(db.save_dba_file(filename, 0), filename, tables, sizes);
}

// Whether -strict lets the archive be written after the warnings seen.
bool strict_allows(const char* archive, const s_pack_options& options, const s_table_lengths& lengths) {
  if (!options.strict || lengths.nb_warning == 0) return true;
  std::printf(strict_failed, archive, lengths.nb_warning);
  return false;
}

// The transcript of the loads, for files that all load whole, and the
// archive written straight from them.
bool pack_directly(const TablePack& pack, const char* archive, char** tables, int count,
                   const s_pack_options& options) {
  s_table_lengths lengths;
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < count; ++i) {
    std::printf("Loading %s\n", tables[i]);
    check_length(tables[i], pack.header(i), options, &lengths);
    sizes.push_back(pack.size(i));
  }
  if (!strict_allows(archive, options, lengths)) return false;
  std::printf("Saving Database\n");
  errno = 0;
  return name_save_result(pack.save(archive), archive, tables, sizes);
}

// Whether an existing archive name may be replaced: a file that reads
// whole as an archive, as Database::is_dba_file tells.
s_kind_check archive_check(const char* path) {
  const s_file_findings found = classify_file(path);
  return kind_check(found.archive.whole_entries(), found.open_error);
}

// The archive is neither a table file named here, nor the standard output,
// nor anything but an archive it may replace.
bool archive_allowed(const char* archive, char** tables, int count) {
  std::vector<s_input_file> inputs;
  for (int i = 0; i < count; ++i) inputs.push_back({tables[i], file_id(tables[i])});
  return output_allowed(archive, inputs, stdout,
                        {archive_check, not_an_archive, cannot_write_archive, refusal, program,
                         stderr});
}

// All or nothing: the archive is written only when every table file was
// read whole; the others are still loaded, so that each fault is named.
bool pack_tables(const char* archive, char** tables, int count, const s_pack_options& options) {
  if (!archive_allowed(archive, tables, count)) return false;
  // Files that all load whole go straight into the archive, without a store.
  TablePack direct;
  if (direct.open(tables, count)) return pack_directly(direct, archive, tables, count, options);
  const std::unique_ptr<Database> db = Database::create(256);
  if (db == nullptr) {
    say_out_of_memory(stdout, nullptr);
    return false;
  }
  s_table_lengths lengths;
  std::vector<std::uint64_t> sizes;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    fs_dbtable_header header = {};
    const bool loaded = load_table(db.get(), tables[i], &header);
    if (loaded) check_length(tables[i], header, options, &lengths);
    sizes.push_back(size_of(tables[i]));
    ok = loaded && ok;
  }
  if (ok && !strict_allows(archive, options, lengths)) return false;
  if (ok) return save_archive(*db, archive, tables, sizes);
  std::printf(not_written, archive);
  return false;
}

// The options before the archive's name; returns the number of them.
int read_options(int argcount, char** argtable, s_pack_options* options) {
  int i = 1;
  for (; i < argcount; ++i) {
    const char* word = argtable[i];
    if (word[0] == '-' && word[1] == '-') ++word;
    if (std::strcmp(word, "-strict") == 0) {
      options->strict = true;
    } else if (std::strcmp(word, "-nowarn") == 0) {
      options->nowarn = true;
    } else {
      break;
    }
  }
  return i - 1;
}

bool run(int argcount, char** argtable) {
  s_pack_options options;
  const int skipped = read_options(argcount, argtable, &options);
  argcount -= skipped;
  argtable += skipped;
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
  return pack_tables(argtable[1], argtable + 2, argcount - 2, options);
}

}  // namespace

int tabpack_main(int argcount, char** argtable) {
  // The version line stands alone, without the banner.
  if (read_command(argcount, argtable) == e_command::version) {
    print_version(stdout, "tabpack");
    return exit_status(true, stdout);
  }
  std::printf("Database Archiver\n");
  const auto pack = [&] { return run(argcount, argtable) ? 0 : 1; };
  return exit_status(run_within_memory(pack, stdout, nullptr) == 0, stdout);
}
