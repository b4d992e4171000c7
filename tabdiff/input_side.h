// One side of a comparison: a table file, an archive or nothing, loaded
// into a store.
#ifndef TABTOOLS_TABDIFF_INPUT_SIDE_H_
#define TABTOOLS_TABDIFF_INPUT_SIDE_H_

#include <cstdio>
#include <memory>

#include "common/input_bytes.h"
#include "store/database.h"

enum class e_side_kind { empty, table_file, archive };

// Archive entries are loaded under this source, as the viewer loads them;
// table file records carry source 0. Records are matched by table and key
// alone, so that a table file compares with an archive's table.
constexpr byte archive_source = 1;

struct s_side {
  const char* name = nullptr;  // as given: "-" for standard input
  InputBytes bytes;            // read whole once; the store reads them again
  e_side_kind kind = e_side_kind::empty;
  bool ambiguous = false;  // reads whole as both kinds, and the name does not tell
  bool archive_read = false;  // db holds the file read whole as an archive
  std::unique_ptr<Database> db;
  // A table file names its table in its header, also when it holds no
  // record.
  bool has_header = false;
  byte header_table = 0;
};

// Reads name whole into side->bytes: "-" is standard input; /dev/null
// reads as an empty side; a pipe or standard input is read once, whole.
// Returns false after printing why to console for a name that cannot be
// opened or read, an input the programs refuse (an endless device, the
// standard output's own file), or memory that runs out.
bool open_side(const char* name, s_side* side, std::FILE* console);

// Tells the kind of an opened side by its content: the kind it reads whole
// as, or where it reads whole as both or as neither, the kind its name's
// extension (.dbt, .dba) gives. Returns false after printing why to
// console when it reads as neither and the name does not tell, or when it
// reads whole as one kind and is named as the other (a damaged file of the
// named kind may look like the other). A side that reads as both and whose
// name does not tell is left ambiguous. The header is read from the
// bytes, which are given back then; the archive reading is the store's.
bool tell_kind(s_side* side, std::FILE* console);

// An ambiguous side takes the other side's kind; false after printing why
// to console when the other cannot tell either.
bool settle_kinds(s_side* a, s_side* b, std::FILE* console);

// Loads an opened side of a known kind into side->db (telling its kind
// read it as an archive already). Returns false after
// printing why to console when memory runs out, or it is damaged or not
// read whole.
bool load_side(s_side* side, std::FILE* console);

// Whether two opened sides are regular files of the same bytes, so that
// one load serves both.
bool same_bytes(const s_side& a, const s_side& b);

#endif  // TABTOOLS_TABDIFF_INPUT_SIDE_H_
