// What an existing file seems to be, told from its first bytes.
#include "common/file_look.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "common/table_file.h"

namespace {

// Sorts a file by elimination: the table test comes first, then up to sniff_bytes from the start
// must pass as text before the first line is searched for a type keyword. A failed open, an empty
// read or a control byte gives other.
constexpr std::size_t sniff_bytes = 4096;

bool is_text(const unsigned char* p, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = p[i];
    // Bytes from 0x80 up pass, so UTF-8 text counts as text. NUL fails, so the string searches
    // later see everything read.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
    if (c == 0x7F) return false;
  }
  return true;
}

// The field line names at least one type keyword, upper case, before its end.
bool declares_fields(const char* text) {
  static const char* const keywords[] = {"BYTE", "WORD", "DWORD", "TINY",
                                         "SHORT", "INT", "FLOAT", "STRING"};
  const char* end = std::strchr(text, '\n');
  const std::size_t length = end == nullptr ? std::strlen(text) : static_cast<std::size_t>(end - text);
  for (const char* keyword : keywords) {
    const char* found = std::strstr(text, keyword);
    // strstr may run past the line, but it returns the earliest match: one at or beyond length
    // means the line has none.
    if (found != nullptr && static_cast<std::size_t>(found - text) < length) return true;
  }
  return false;
}

}  // namespace

e_file_look look_of(const char* path) {
  if (is_table_file(path)) return e_file_look::table_file;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return e_file_look::other;
  // One byte more than is read, for the terminator.
  unsigned char head[sniff_bytes + 1];
  const std::size_t size = std::fread(head, 1, sniff_bytes, file);
  std::fclose(file);
  if (size == 0 || !is_text(head, size)) return e_file_look::other;
  head[size] = '\0';
  const char* text = reinterpret_cast<const char*>(head);
  if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
  return declares_fields(text) ? e_file_look::text_table : e_file_look::text;
}
