// The data lines read one by one and converted on the calling thread.
#include "tabconv/line_pass.h"

#include <cstring>

bool LinePass::first() {
  bool more = p_input->next();
  if (more && std::strncmp(p_input->line(), "//", 2) == 0) more = p_input->next();
  return more && !at_end_line();
}

bool LinePass::convert() {
  p_conversion.convert(p_lane, p_echo);
  return p_out->flush_full();
}

bool LinePass::next() { return p_input->next() && !at_end_line(); }

bool LinePass::at_end_line() {
  const bool end = is_end_line(p_input->line());
  p_out->end_line(end);
  return end;
}

// The plain lines after the current one, each record written out as
// convert() writes it. Returns false after a failed write.
bool LinePass::convert_ahead() {
  if (p_echo != nullptr) return true;
  p_conversion.convert_lines_ahead(p_input, p_lane, [this] { return p_out->records_to_full(); });
  return !p_out->write_failed() && p_out->flush_full();
}

void LinePass::run() {
  while (convert() && convert_ahead() && next()) {
  }
}
