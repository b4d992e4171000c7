// tabpack: merges table files into one archive.
#ifndef TABTOOLS_TABPACK_TABPACK_H_
#define TABTOOLS_TABPACK_TABPACK_H_

// Runs the archiver on its command line (program name first) and returns
// the exit status: 0 only when every table file was read whole and the
// archive was written. Prints its progress and errors on standard output.
int tabpack_main(int argcount, char** argtable);

#endif  // TABTOOLS_TABPACK_TABPACK_H_
