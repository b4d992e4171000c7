// Reading tabdump's FILE with the store, as a table file or an archive.
#ifndef TABTOOLS_TABDUMP_INPUT_FILE_H_
#define TABTOOLS_TABDUMP_INPUT_FILE_H_

#include <cstdio>
#include <memory>

#include "store/database.h"
#include "tabdump/command_line.h"

// Table file entries carry source 0 and keys from 0 in file order; archive
// entries carry source 1, as the viewer loads them.
constexpr byte archive_source = 1;

struct s_input {
  const char* path = nullptr;
  e_file_kind kind = e_file_kind::by_content;  // as read
  e_file_result result = e_file_result::cannot_open;
  // A table file's header, when it was read whole: its table is dumped
  // even when the file holds no record.
  bool has_header = false;
  fs_dbtable_header header{};
  std::unique_ptr<Database> db;
};

// Loads path into input->db. The kind is requested's, or else the content's:
// the kind the file reads whole as; where it reads whole as both or as
// neither, the extension ".dbt" or ".dba" decides. Returns false, after
// printing why to console, when the file cannot be opened or its kind cannot
// be told; a damaged file of a known kind returns true with result damaged
// and the entries read whole.
bool load_input(const char* path, e_file_kind requested, s_input* input, std::FILE* console);

// Whether a file reads whole as a table file: a header with a record length
// other than 0 and a table other than 255, then at most 65,536 whole records.
// *header gets the header when there is one (*has_header).
bool reads_as_table_file(const char* path, fs_dbtable_header* header, bool* has_header);

// Whether the file holds exactly what the converter and the archiver write
// for its entries: reserved fields 0, and an archive's entries in the
// store's order. Only then can converted dumps give back the same bytes.
bool written_as_tools_write(const s_input& input);

#endif  // TABTOOLS_TABDUMP_INPUT_FILE_H_
