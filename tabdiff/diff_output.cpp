// Checked block writes of the comparison's text.
#include "tabdiff/diff_output.h"

#include <cerrno>

// Writes the gathered text as one block; after a failure, whose errno is kept, text is dropped but
// still cleared, so it cannot pile up.
void DiffOutput::write_text() {
  if (!p_failed && !p_text.empty() &&
      std::fwrite(p_text.data(), 1, p_text.size(), p_stream) != p_text.size()) {
    p_failed = true;
    p_error = errno;
  }
  p_text.clear();
}

bool DiffOutput::finish() {
  write_text();
  // Text may still wait in the stream's buffer, so a write error can first appear at the flush.
  if (!p_failed && (std::fflush(p_stream) != 0 || std::ferror(p_stream))) {
    p_failed = true;
    p_error = errno;
  }
  return !p_failed;
}
