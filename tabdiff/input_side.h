// One side of a comparison: a table file, an archive or nothing, loaded
// into a store.
#ifndef TABTOOLS_TABDIFF_INPUT_SIDE_H_
#define TABTOOLS_TABDIFF_INPUT_SIDE_H_

#include <cstdio>
#include <memory>
#include <string>

#include "store/database.h"

enum class e_side_kind { empty, table_file, archive };

// Archive entries are loaded under this source, as the viewer loads them;
// table file records carry source 0. Records are matched by table and key
// alone, so that a table file compares with an archive's table.
constexpr byte archive_source = 1;

struct s_side {
  s_side() = default;
  s_side(const s_side&) = delete;
  s_side& operator=(const s_side&) = delete;
  ~s_side();

  const char* name = nullptr;  // as given: "-" for standard input
  std::string path;            // what is read: name, or the copy of a pipe
  bool regular = false;        // path is a regular file as given
  e_side_kind kind = e_side_kind::empty;
  bool ambiguous = false;  // reads whole as both kinds, and the name does not tell
  bool archive_read = false;  // db holds the file read whole as an archive
  std::unique_ptr<Database> db;
  // A table file names its table in its header, also when it holds no
  // record.
  bool has_header = false;
  byte header_table = 0;
  int copy = -1;  // the descriptor of a pipe's copy, or -1
};

// Finds out what name is and where it can be read: "-" is standard input;
// /dev/null reads as an empty side; a pipe, a terminal or standard input
// is copied whole into a file without a name first, since telling its kind
// reads it twice. Returns false after printing why to console for a name
// that cannot be opened, a directory, another character device or a copy
// that failed.
bool open_side(const char* name, s_side* side, std::FILE* console);

// Tells the kind of an opened side by its content: the kind it reads whole
// as, or where it reads whole as both or as neither, the kind its name's
// extension (.dbt, .dba) gives. Returns false after printing why to
// console when it reads as neither and the name does not tell, or when it
// reads whole as one kind and is named as the other (a damaged file of the
// named kind may look like the other). A side that reads as both and whose
// name does not tell is left ambiguous.
bool tell_kind(s_side* side, std::FILE* console);

// An ambiguous side takes the other side's kind; false after printing why
// to console when the other cannot tell either.
bool settle_kinds(s_side* a, s_side* b, std::FILE* console);

// Loads an opened side of a known kind into side->db (telling its kind
// read it as an archive already). Returns false after printing why to
// console when memory runs out, or it is damaged or not read whole.
bool load_side(s_side* side, std::FILE* console);

// Whether two opened sides are regular files of the same bytes, so that
// one load serves both.
bool same_bytes(const s_side& a, const s_side& b);

#endif  // TABTOOLS_TABDIFF_INPUT_SIDE_H_
