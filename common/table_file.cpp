// The table file's shape, told from its header and its size.
#include "common/table_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "common/input_check.h"
#include "common/table_header.h"

bool is_table_file(const char* path) {
  std::FILE* file = open_input(path);
  if (file == nullptr) return false;
  unsigned char header[dbt_header_size];
  struct stat status = {};
  const bool read = std::fread(header, 1, sizeof header, file) == sizeof header &&
                    ::fstat(::fileno(file), &status) == 0;
  std::fclose(file);
  if (!read || !S_ISREG(status.st_mode)) return false;
  const unsigned length = decode_table_header(header).f_length;
  const unsigned long long records_size =
      static_cast<unsigned long long>(status.st_size) - dbt_header_size;
  return length != 0 && records_size % length == 0;
}
