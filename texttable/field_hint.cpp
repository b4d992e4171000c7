// What is wrong with a field type the field line does not recognise.
#include "texttable/field_hint.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "texttable/schema.h"

namespace {

// Counts bytes of the item, not characters of output: 40 unprintable bytes grow to 160 characters,
// so with "..." shown() returns 163 at most.
constexpr std::size_t shown_bytes = 40;

bool printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// At most shown_bytes of item, up to end, each byte that is not printable
// ASCII as \xNN.
std::string shown(const char* item, const char* end) {
  std::string text;
  for (const char* p = item; p != end && p - item < static_cast<long>(shown_bytes); ++p) {
    // Where char is signed, 0xE9 would otherwise widen with its sign and print as \xFFFFFFE9, too
    // long for code.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (printable(c)) {
      text += static_cast<char>(c);
    } else {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      text += code;
    }
  }
  if (end - item > static_cast<long>(shown_bytes)) text += "...";
  return text;
}

// The keyword item names in another case, or nullptr.
const char* keyword_in_other_case(const char* item) {
  for (const char* keyword : type_keyword) {
    // Compares the whole item, so "int" finds INT but "int\n" finds nothing and is left to the
    // line feed hint.
    if (::strcasecmp(item, keyword) == 0) return keyword;
  }
  return nullptr;
}

bool all_printable(const char* item) {
  for (; *item != '\0'; ++item) {
    if (!printable(static_cast<unsigned char>(*item))) return false;
  }
  return true;
}

}  // namespace

void field_type_hint(const char* item, char* out, std::size_t size) {
  const char* end = item + std::strlen(item);
  // The length test keeps end[-1] inside an empty item. The line feed is left out of the shown
  // text, where it would appear as \x0A.
  const bool line_feed = end > item && end[-1] == '\n';
  const std::string text = shown(item, line_feed ? end - 1 : end);
  const char* keyword = keyword_in_other_case(item);
  // The order matters: a tab and a line feed are themselves unprintable, so the general test comes
  // after both. "INT\tBYTE\n" has both and gets the tab hint.
  if (std::strchr(item, '\t') != nullptr) {
    std::snprintf(out, size, "field type %s holds a tab: fields are separated by ';'",
                  text.c_str());
  } else if (line_feed) {
    std::snprintf(out, size,
                  "field type %s ends the line without ';': the line feed is read as part of it",
                  text.c_str());
  } else if (keyword != nullptr) {
    std::snprintf(out, size, "field type %s: types are written in upper case, %s", text.c_str(),
                  keyword);
  } else if (!all_printable(item)) {
    std::snprintf(out, size, "field type %s holds bytes that are not printable", text.c_str());
  } else {
    std::snprintf(out, size,
                  "field type %s is none of BYTE, WORD, DWORD, TINY, SHORT, INT, FLOAT, STRING n",
                  text.c_str());
  }
}
