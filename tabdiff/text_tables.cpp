// Reading the header sections of the text tables given to tabdiff.
#include "tabdiff/text_tables.h"

#include <new>

#include "common/system_reason.h"
#include "tabdiff/field_names.h"
#include "tabdiff/messages.h"
#include "texttable/header_reader.h"
#include "texttable/line_reader.h"

namespace {

const char* failed_pass(e_header_result result) {
  switch (result) {
    case e_header_result::field_failed: return msg::field_pass;
    case e_header_result::tableid_failed: return msg::tableid_pass;
    case e_header_result::strings_failed: return msg::strings_pass;
    case e_header_result::ok: break;
  }
  return nullptr;
}

// The header reader prints the converter's own lines for a failed pass;
// the command's line for that pass follows, as the converter has it.
bool read_layout(const char* path, s_layout* layout, std::FILE* console) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    if (said_out_of_memory(console, path, errno)) return false;
    say(console, msg::cannot_open_text_table, path);
    return false;
  }
  LineReader lines(file);
  const e_header_result result = read_header(&lines, &layout->schema, false, console);
  const bool comment = result == e_header_result::ok && lines.next();
  layout->names = field_names(layout->schema, comment ? lines.line() : nullptr);
  const bool read_failed = lines.failed();
  std::fclose(file);
  // The header reader's lines end there too: that is the reason, not the pass.
  if (lines.out_of_memory()) {
    say(console, msg::out_of_memory, path);
    return false;
  }
  if (failed_pass(result) != nullptr) {
    say(console, failed_pass(result), path);
    return false;
  }
  if (read_failed) {
    say(console, msg::cannot_read_text_table, path);
    return false;
  }
  return true;
}

}  // namespace

bool read_layouts(const std::vector<const char*>& paths, layout_list* layouts, std::FILE* console) {
  for (const char* path : paths) {
    std::unique_ptr<s_layout> layout(new (std::nothrow) s_layout{path, {}, {}});
    if (layout == nullptr) {
      say(console, msg::out_of_memory, path);
      return false;
    }
    if (!read_layout(path, layout.get(), console)) return false;
    if (const s_layout* other = find_layout(*layouts, layout->schema.tableID)) {
      say(console, msg::same_table, other->path, path, layout->schema.tableID);
      return false;
    }
    layouts->push_back(std::move(layout));
  }
  return true;
}

const s_layout* find_layout(const layout_list& layouts, int tableID) {
  for (const auto& layout : layouts) {
    if (layout->schema.tableID == tableID) return layout.get();
  }
  return nullptr;
}
