// Telling a table file from any other file without the store.
#ifndef TABTOOLS_COMMON_TABLE_FILE_H_
#define TABTOOLS_COMMON_TABLE_FILE_H_

// Whether path holds a table file by its shape: a regular file of a header
// whose record length is not 0, followed by whole records only. False when
// it cannot be read.
bool is_table_file(const char* path);

#endif  // TABTOOLS_COMMON_TABLE_FILE_H_
