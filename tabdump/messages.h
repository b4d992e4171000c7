// Every message tabdump prints, in one place (tabdump(1) lists them).
#ifndef TABTOOLS_TABDUMP_MESSAGES_H_
#define TABTOOLS_TABDUMP_MESSAGES_H_

#include "common/input_check.h"

namespace msg {
// The constants are printf formats, so the conversions and their order must match the arguments at
// each call; a changed %d, %u or %s needs its callers changed too.
constexpr char cannot_open[] = "Cannot open %s\n";
constexpr char system_reason[] = "tabdump: %s: %s\n";
using input_msg::out_of_memory;
constexpr char both_kinds[] = "File %s reads whole both as a table file and as an archive; give --kind=dbt or --kind=dba\n";
constexpr char no_kind[] = "File %s is neither a table file nor an archive; give --kind=dbt or --kind=dba to read it as a damaged one\n";
using input_msg::damaged_table_file;
using input_msg::damaged_archive;
using input_msg::cut_short;
constexpr char table_file_layout[] = "Table file %s has reserved header bytes other than 0; converted back it will differ\n";
constexpr char archive_layout[] = "Archive %s is not laid out as the archiver writes it (order, reserved bytes); packed back it will differ\n";

// Takes the text table's path, the table ID, then the input's name. report_after_dump passes it to
// note() instead of message(), and only once the dump ran through.
constexpr char unused_text_table[] = "tabdump: %s: note: describes table %d, which %s does not hold; not used\n";
constexpr char table_missing[] = "Table %d is not in %s\n";
constexpr char key_missing[] = "Table %d has no key %u in %s\n";
constexpr char key_needs_table[] = "tabdump: --key: %s is an archive; give --table=N with --key=K\n";
// The second %s is a list joined by one_csv_table: tables 1, 2 and 5 give "1, 2 and 5".
constexpr char several_tables[] = "File %s holds tables %s; a CSV file holds one: give --table=N, --format=jsonl or --output-dir=DIR\n";

constexpr char other_length[] = "Table %d key %u: %d bytes, but text table %s gives records of %u bytes\n";
constexpr char header_length[] = "Table %d: records of %u bytes in %s, but text table %s gives %u bytes\n";
constexpr char no_text[] = "Table %d key %u field %d (%s) %s: no text converts back to its bytes\n";
constexpr char key_gap[] = "Table %d key %u: as record %u of a text table it would get key %u\n";
constexpr char begins_with_end[] = "begins with <ENDDATA>";

constexpr char output_is_binary[] = "Output file %s looks like a table file or an archive, not a dump: nothing written\n";
constexpr char output_is_stdout[] = "Output file %s is the standard output\n";
constexpr char cannot_write_output[] = "Cannot write output file %s\n";
constexpr char output_not_written[] = "Output file %s not written\n";
}  // namespace msg

#endif  // TABTOOLS_TABDUMP_MESSAGES_H_
