// The table file's shape, as the converter's output check asks for it.
#include "common/table_file.h"

#include <cerrno>

#include "common/file_classifier.h"

bool is_table_file(const char* path) {
  // The shape alone, not the loader's rule: a file of the free table or of
  // more records than a table keys cannot be loaded whole, but it is a
  // table file all the same, one a conversion may replace.
  return classify_table_file(path).whole_records();
}

s_kind_check table_file_check(const char* path) {
  errno = 0;
  const s_table_findings found = classify_table_file(path);
  return kind_check(found.whole_records(), found.has_header ? 0 : errno);
}
