// What an existing file seems to be, for a message that refuses to replace it.
#ifndef TABTOOLS_COMMON_FILE_LOOK_H_
#define TABTOOLS_COMMON_FILE_LOOK_H_

enum class e_file_look {
  text_table,  // text whose first line declares fields ("BYTE;", "STRING 20;")
  text,        // other text: no NUL byte, no control byte but white space
  table_file,  // reads whole as a table file
  other,       // anything else, a damaged file of either kind included
};

// Looks at the first bytes of path (and, for a table file, its size).
// A file that cannot be read is other.
e_file_look look_of(const char* path);

#endif  // TABTOOLS_COMMON_FILE_LOOK_H_
