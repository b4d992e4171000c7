// Reading the header sections of the text tables a program is given.
#include "texttable/text_tables.h"

#include <cerrno>
#include <new>

#include "common/input_check.h"
#include "common/system_reason.h"
#include "texttable/field_names.h"
#include "texttable/header_reader.h"
#include "texttable/line_reader.h"

namespace {

namespace msg {
constexpr char cannot_open_text_table[] = "Cannot open text table %s\n";
constexpr char cannot_read_text_table[] = "Cannot read text table %s\n";
constexpr char field_pass[] = "- Error reading the Field structure of %s\n";
constexpr char tableid_pass[] = "- Could not read tableID of %s\n";
constexpr char strings_pass[] = "- Error reading strings of %s\n";
constexpr char same_table[] = "Text tables %s and %s both describe table %d\n";
}  // namespace msg

// The converter's texts for a failed pass, with the file they are about.
const char* pass_message(e_header_result result) {
  switch (result) {
    case e_header_result::field_failed: return msg::field_pass;
    case e_header_result::tableid_failed: return msg::tableid_pass;
    case e_header_result::strings_failed: return msg::strings_pass;
    case e_header_result::ok: break;
  }
  return "";
}

// The lead, then the message of format with its one file name.
bool fail(const s_text_table_console& console, const char* format, const char* path) {
  std::fputs(console.lead, console.console);
  std::fprintf(console.console, format, path);
  return false;
}

bool open_failed(const char* path, e_input_check why, const s_text_table_console& console) {
  const int error = errno;
  if (why == e_input_check::ok && error == ENOMEM) return fail(console, input_msg::out_of_memory, path);
  fail(console, input_message(why, msg::cannot_open_text_table), path);
  if (why == e_input_check::ok) {
    say_reason(console.console, console.program, path, error);
  }
  return false;
}

// A read that failed, a NUL byte included, is said as such; the header
// reader has printed the converter's own lines for a failed pass, and the
// command's line for that pass follows, as the converter has it.
bool read_one(const char* path, s_text_table* table, const s_text_table_console& console) {
  e_input_check why = e_input_check::ok;
  std::FILE* file = open_input(path, &why);
  if (file == nullptr) return open_failed(path, why, console);
  LineReader lines(file);
  const e_header_result result = read_header(&lines, &table->schema, false, console.console);
  if (result == e_header_result::ok) {
    const char* names_line = lines.next() ? lines.line() : nullptr;
    table->named = field_names(names_line, table->schema, &table->names);
  }
  const bool read_failed = lines.failed();
  std::fclose(file);
  // The header reader's lines end there too: that is the reason, not the pass.
  if (lines.out_of_memory()) return fail(console, input_msg::out_of_memory, path);
  if (read_failed) return fail(console, msg::cannot_read_text_table, path);
  if (result != e_header_result::ok) return fail(console, pass_message(result), path);
  return true;
}

}  // namespace

bool read_text_tables(const std::vector<const char*>& paths, text_table_list* tables,
                      const s_text_table_console& console) {
  for (const char* path : paths) {
    std::unique_ptr<s_text_table> table(
        new (std::nothrow) s_text_table{path, {}, false, {}, false});
    if (table == nullptr) return fail(console, input_msg::out_of_memory, path);
    if (!read_one(path, table.get(), console)) return false;
    const s_text_table* other = find_text_table(*tables, table->schema.tableID);
    if (other != nullptr) {
      std::fputs(console.lead, console.console);
      std::fprintf(console.console, msg::same_table, other->path, path, table->schema.tableID);
      return false;
    }
    tables->push_back(std::move(table));
  }
  return true;
}

s_text_table* find_text_table(const text_table_list& tables, int tableID) {
  for (const auto& table : tables) {
    if (table->schema.tableID == tableID) return table.get();
  }
  return nullptr;
}
