// The converter's options after the two file names.
#ifndef TABTOOLS_TABCONV_COMMAND_OPTIONS_H_
#define TABTOOLS_TABCONV_COMMAND_OPTIONS_H_

#include <cstdio>

#include "tabconv/tabconv.h"

// The options beyond the usage text, as --help lists them after it.
extern const char option_list[];

// Reads argtable[3] to argtable[argcount - 1] into *options. "-warn",
// "-nowarn" and "-strict", also with two dashes, count wherever they stand
// (of -warn and -nowarn the last wins); "-debug" counts where only those
// (or -debug) stand before it. Any other argument is ignored with a note on
// options->diagnostics. Returns false, having set nothing, when an argument
// is one of the three in another case or with other dashes: a hint names
// the right spelling, and the caller refuses the command.
bool read_options(int argcount, char** argtable, s_tabconv_options* options);

#endif  // TABTOOLS_TABCONV_COMMAND_OPTIONS_H_
