// The kind of a file, from its header, its size and an archive walk.
#include "tabdiff/file_kind.h"

#include "common/table_file.h"
#include "store/database.h"
#include "tabdiff/input_side.h"

e_content classify_content(const char* path, Database* archive_store) {
  const bool table_file = is_table_file(path);
  const bool archive = archive_store->load_dba_file(path, archive_source) == e_file_result::ok;
  if (table_file && archive) return e_content::both;
  if (table_file) return e_content::table_file;
  return archive ? e_content::archive : e_content::neither;
}
