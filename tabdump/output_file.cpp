// Refusing --output targets that would destroy what the run reads or prints.
#include "tabdump/output_file.h"

#include <vector>

#include "common/command_line.h"
#include "store/database.h"
#include "tabdump/input_file.h"
#include "tabdump/messages.h"

namespace {

// A text dump never replaces the binary files it is made from; the output
// checks ask only about existing regular files that are not empty.
bool may_take_dump(const char* path) {
  fs_dbtable_header header{};
  bool has_header = false;
  if (reads_as_table_file(path, &header, &has_header)) return false;
  Database db(256);
  return db.load_dba_file(path, archive_source) != e_file_result::ok;
}

}  // namespace

bool output_allowed(const s_dump_options& options, std::FILE* console) {
  std::vector<s_input_file> inputs = {{options.file, file_id(options.file)}};
  for (const char* table : options.text_tables) inputs.push_back({table, file_id(table)});
  return output_allowed(options.output, inputs, console,
                        {may_take_dump, msg::output_is_binary, msg::cannot_write_output});
}
