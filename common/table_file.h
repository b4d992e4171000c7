// Telling a table file from any other file without the store.
#ifndef TABTOOLS_COMMON_TABLE_FILE_H_
#define TABTOOLS_COMMON_TABLE_FILE_H_

#include "common/command_line.h"

// Whether path holds a table file by its shape: a regular file of a header
// whose record length is not 0, followed by whole records only. False when
// it cannot be read.
bool is_table_file(const char* path);

// The same as a check of an output's kind: no answer when path could not
// be read for lack of memory or of descriptors.
s_kind_check table_file_check(const char* path);

#endif  // TABTOOLS_COMMON_TABLE_FILE_H_
