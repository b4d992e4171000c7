// Telling a table file from an archive by what the file holds. Kept as
// this one function until the programs share a classifier.
#ifndef TABTOOLS_TABDIFF_FILE_KIND_H_
#define TABTOOLS_TABDIFF_FILE_KIND_H_

enum class e_content { table_file, archive, both, neither, out_of_memory };

class Database;

// What path reads whole as: a table file (a header whose record length is
// not 0, then whole records), an archive (every announced entry there
// whole), both or neither. The archive reading is the one that costs a
// pass over the file, so it is made into archive (an empty store), which
// then holds the entries read whole: all of them unless the result is
// table_file or neither. out_of_memory: the file could not be read to tell.
e_content classify_content(const char* path, Database* archive);

#endif  // TABTOOLS_TABDIFF_FILE_KIND_H_
