// Comparing two loaded sides table by table.
#ifndef TABTOOLS_TABDIFF_COMPARE_H_
#define TABTOOLS_TABDIFF_COMPARE_H_

#include <cstdio>

#include "tabdiff/command_line.h"
#include "tabdiff/diff_report.h"
#include "tabdiff/input_side.h"
#include "tabdiff/text_tables.h"

// Compares every table of either side (only options.table when given;
// only the table file's table when one side is a table file and the other
// an archive), in ascending table order, and reports to report; a table
// named by no side, and a text table of no table compared, are noted on
// console (not in git mode). identical: the two sides hold the same bytes
// and new_side may be unloaded; old_side's records are then counted as
// equal.
void compare_sides(const s_diff_options& options, const s_side& old_side, const s_side& new_side,
                   bool identical, const layout_list& layouts, DiffReport* report,
                   std::FILE* console);

#endif  // TABTOOLS_TABDIFF_COMPARE_H_
