// The kind of a file, from its header, its size and an archive walk.
#include "tabdiff/file_kind.h"

#include "common/table_file.h"
#include "store/database.h"

e_content classify_content(const char* path) {
  const bool table_file = is_table_file(path);
  const bool archive = Database::is_dba_file(path);
  if (table_file && archive) return e_content::both;
  if (table_file) return e_content::table_file;
  return archive ? e_content::archive : e_content::neither;
}
