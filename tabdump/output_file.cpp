// Refusing output targets that would destroy what the run reads or prints.
#include "tabdump/output_file.h"

#include <cerrno>
#include <vector>

#include "common/command_line.h"
#include "common/file_classifier.h"
#include "tabdump/input_file.h"
#include "tabdump/messages.h"

namespace {

// A text dump never replaces the binary files it is made from; the output
// checks ask only about existing regular files that are not empty. One
// that cannot be read is not known to be neither, so it stays, and one that
// cannot be read for lack of resources is said so. A text (an earlier dump)
// can pass for a table file by its size alone, but the files the tools
// write keep their reserved bytes 0, which a text never does.
bool may_replace(const s_file_findings& found) {
  const bool as_tools_write_table = !found.table.reserved_not_zero();
  const bool as_tools_write_archive = !found.archive.reserved_not_zero;
  switch (found.kind) {
    case e_file_content::table_file:
      return !as_tools_write_table;
    case e_file_content::archive:
      return !as_tools_write_archive;
    case e_file_content::table_file_and_archive:
      return !as_tools_write_table && !as_tools_write_archive;
    case e_file_content::unreadable:
      return false;
    default:
      return true;
  }
}

// An archive header whose reserved fields are not 0 (as in any text) can
// only make the file one that may be replaced, whatever its entries: the
// header and the size then tell as much as the walk over the whole file,
// whose pages are only read as far as that walk needs them.
s_kind_check may_take_dump(const char* path) {
  InputBytes bytes;
  e_input_check why = e_input_check::ok;
  errno = 0;
  if (!bytes.read(path, &why, InputBytes::e_mapping::on_demand)) {
    return kind_check(false, why == e_input_check::ok ? errno : 0);
  }
  if (bytes.size() >= dba_header_size) {
    const fs_dbarchive_header header = decode_archive_header(bytes.data());
    if ((header.f_reserved1 | header.f_reserved2 | header.f_reserved3) != 0) {
      const s_table_findings table = find_table_file(bytes.data(), bytes.size(), true, bytes.size());
      const bool table_file = table.whole_records() && !table.free_table();
      return {!table_file || table.reserved_not_zero(), 0};
    }
  }
  return {may_replace(classify_bytes(bytes.data(), bytes.size())), 0};
}

// The data's own stream, when that is a regular file or a pipe.
bool is_standard_output(const char* target) {
  const s_file_id out = file_id(stdout);
  const s_file_id id = file_id(target);
  return out.known && id.known && out.device == id.device && out.inode == id.inode;
}

}  // namespace

bool output_allowed(const s_dump_options& options, const char* target, std::FILE* console) {
  if (is_standard_output(target)) {
    std::fprintf(console, msg::output_is_stdout, target);
    return false;
  }
  const bool standard_input = options.file[0] == '-' && options.file[1] == '\0';
  std::vector<s_input_file> inputs = {
      {options.file, standard_input ? file_id(stdin) : file_id(options.file)}};
  for (const char* table : options.text_tables) inputs.push_back({table, file_id(table)});
  return output_allowed(target, inputs, console,
                        {may_take_dump, msg::output_is_binary, msg::cannot_write_output, nullptr,
                         "tabdump", console});
}
