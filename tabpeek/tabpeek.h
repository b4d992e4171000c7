// tabpeek: lists what an archive holds.
#ifndef TABTOOLS_TABPEEK_TABPEEK_H_
#define TABTOOLS_TABPEEK_TABPEEK_H_

// Runs the viewer on its command line (program name first) and returns the
// exit status: 0 only when the archive was read whole and listed.
int tabpeek_main(int argcount, char** argtable);

#endif  // TABTOOLS_TABPEEK_TABPEEK_H_
