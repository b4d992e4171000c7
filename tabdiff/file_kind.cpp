// The kind of a file, from its header, its size and an archive walk.
#include "tabdiff/file_kind.h"

#include <cerrno>

#include "common/table_file.h"
#include "store/database.h"
#include "tabdiff/input_side.h"

e_content classify_content(const char* path, Database* archive_store) {
  const s_kind_check table_check = table_file_check(path);
  const e_file_result archive_result = archive_store->load_dba_file(path, archive_source);
  // Memory running out in either reading is tested before the kinds: a reading that stopped for it
  // would otherwise count as a mismatch and turn an archive into neither.
  if (table_check.resource_error == ENOMEM || archive_result == e_file_result::out_of_memory) {
    return e_content::out_of_memory;
  }
  const bool table_file = table_check.of_kind;
  const bool archive = archive_result == e_file_result::ok;
  // The one-kind tests below rely on this one having returned already.
  if (table_file && archive) return e_content::both;
  if (table_file) return e_content::table_file;
  return archive ? e_content::archive : e_content::neither;
}
