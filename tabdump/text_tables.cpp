// Reading the header sections of the text tables given to tabdump.
#include "tabdump/text_tables.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "common/input_check.h"
#include "common/system_reason.h"
#include "tabdump/messages.h"
#include "texttable/field_names.h"
#include "texttable/header_reader.h"
#include "texttable/line_reader.h"

namespace {

// The converter's texts for a failed pass, with the file they are about.
const char* pass_message(e_header_result result) {
  // Without a default, a compiler that checks switches can point out a result missing here.
  // read_one rules out ok before it calls.
  switch (result) {
    case e_header_result::field_failed: return msg::field_pass;
    case e_header_result::tableid_failed: return msg::tableid_pass;
    case e_header_result::strings_failed: return msg::strings_pass;
    case e_header_result::ok: break;
  }
  return "";
}

bool read_one(const char* path, s_text_table* table, std::FILE* console) {
  e_input_check why = e_input_check::ok;
  std::FILE* file = open_input(path, &why);
  if (file == nullptr) {
    // Saved at once, because the printing below may change errno before strerror needs it.
    const int error = errno;
    if (why == e_input_check::ok && said_out_of_memory(console, path, error)) return false;
    std::fprintf(console, input_message(why, msg::cannot_open_text_table), path);
    // The system's reason is added only when the input check found no cause of its own.
    if (why == e_input_check::ok) std::fprintf(console, msg::system_reason, path, std::strerror(error));
    return false;
  }
  LineReader lines(file);
  const e_header_result result = read_header(&lines, &table->schema, false, console);
  if (result == e_header_result::ok) {
    // The names line directly follows the sections read_header consumed, so it must be read next,
    // from the same reader. At the end of the file field_names gets nullptr.
    const char* names_line = lines.next() ? lines.line() : nullptr;
    table->named = field_names(names_line, table->schema, &table->names);
  }
  // Asked after the names line, so that a failed read there counts even when the header result is
  // ok.
  const bool read_failed = lines.failed();
  std::fclose(file);
  // Tested before the header result: a pass cut off by a failed read would otherwise be blamed on
  // the text.
  if (read_failed) {
    std::fprintf(console, lines.out_of_memory() ? msg::out_of_memory : msg::cannot_read_text_table, path);
    return false;
  }
  if (result != e_header_result::ok) {
    std::fprintf(console, pass_message(result), path);
    return false;
  }
  return true;
}

}  // namespace

bool read_text_tables(const std::vector<const char*>& paths,
                      std::vector<std::unique_ptr<s_text_table>>* tables, std::FILE* console) {
  for (const char* path : paths) {
    // Only the path's pointer is kept, so the caller's strings must outlive the tables.
    std::unique_ptr<s_text_table> table(new (std::nothrow) s_text_table{path, {}, false, {}, false});
    if (table == nullptr) {
      std::fprintf(console, msg::out_of_memory, path);
      return false;
    }
    if (!read_one(path, table.get(), console)) return false;
    // Looked up before the push, or the table would find itself. If a.txt and b.txt both describe
    // table 7, b.txt stops the run and the message names a.txt first.
    const s_text_table* other = find_text_table(*tables, table->schema.tableID);
    if (other != nullptr) {
      std::fprintf(console, msg::same_table, other->path, path,
                   table->schema.tableID);
      return false;
    }
    tables->push_back(std::move(table));
  }
  return true;
}

s_text_table* find_text_table(const std::vector<std::unique_ptr<s_text_table>>& tables,
                              int tableID) {
  // The caller borrows the pointer; the vector's unique_ptr keeps ownership.
  for (const auto& table : tables) {
    if (table->schema.tableID == tableID) return table.get();
  }
  return nullptr;
}
