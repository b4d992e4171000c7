// Every message tabdiff prints, in one place (tabdiff(1) lists them). All
// of them go to standard error, after "tabdiff: ".
#ifndef TABTOOLS_TABDIFF_MESSAGES_H_
#define TABTOOLS_TABDIFF_MESSAGES_H_

#include <cstdio>

#include "common/input_check.h"

namespace msg {
constexpr char system_reason[] = "%s: %s\n";
using input_msg::out_of_memory;
constexpr char both_kinds[] = "%s: reads whole both as a table file and as an archive; name it .dbt or .dba\n";
constexpr char named_archive[] = "%s: reads whole as a table file, but is named as an archive\n";
constexpr char named_table_file[] = "%s: reads whole as an archive, but is named as a table file\n";
constexpr char no_kind[] = "%s: is neither a table file nor an archive\n";
using input_msg::damaged_table_file;
using input_msg::damaged_archive;
using input_msg::cut_short;
constexpr char too_many_records[] = "Table file %s holds more records than a table keys (65536)\n";
constexpr char cannot_write_output[] = "standard output: %s\n";

constexpr char unused_text_table[] = "%s: describes table %d, which neither file holds\n";
constexpr char other_length[] = "%s: table %d has records of other lengths than its %u bytes in %s; those are compared as bytes\n";
constexpr char shared_tag[] = "%s: table %d key %d is carried by %u entries; they are matched by their order\n";
constexpr char table_missing[] = "table %d is in neither file\n";
}  // namespace msg

// Prints "tabdiff: " and the message on console.
[[gnu::format(printf, 2, 3)]] void tell(std::FILE* console, const char* format, ...);

#endif  // TABTOOLS_TABDIFF_MESSAGES_H_
