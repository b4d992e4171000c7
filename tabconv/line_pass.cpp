// The data lines read one by one and converted on the calling thread.
#include "tabconv/line_pass.h"

#include <cstddef>
#include <cstdint>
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

// The plain lines after the current one, converted in the reader's buffer
// without being handed out one by one: the lines a plain one may be are
// few, and the search for each line's end is their largest cost. Returns
// false after a failed write.
bool LinePass::convert_ahead() {
  if (p_echo != nullptr) return true;
  const char* begin = nullptr;
  const char* end = nullptr;
  p_input->ahead(&begin, &end);
  const char* p = begin;
  std::uint64_t lines = 0;
  bool written = true;
  while (written && end - p >= static_cast<std::ptrdiff_t>(LineConversion::ahead_bytes)) {
    const std::size_t length = p_conversion.convert_ahead(p, end, p_lane);
    if (length == 0) break;
    p += length;
    ++lines;
    written = p_out->flush_full();
  }
  p_input->skip(static_cast<std::size_t>(p - begin), lines);
  return written;
}

void LinePass::run() {
  while (convert() && convert_ahead() && next()) {
  }
}
