// The text tables given to tabdump are read as every program that reads
// table files back reads them.
#ifndef TABTOOLS_TABDUMP_TEXT_TABLES_H_
#define TABTOOLS_TABDUMP_TEXT_TABLES_H_

#include "texttable/text_tables.h"

#endif  // TABTOOLS_TABDUMP_TEXT_TABLES_H_
