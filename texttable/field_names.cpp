// Column names for a text table's fields.
#include "texttable/field_names.h"

#include <algorithm>
#include <cstring>

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Text of white space alone shrinks to an empty string, which is_name() refuses; " id \n" becomes
// "id".
std::string trimmed(const char* begin, const char* end) {
  while (begin < end && is_space(*begin)) ++begin;
  while (end > begin && is_space(end[-1])) --end;
  return std::string(begin, end);
}

// The two words a dump's own columns use are no field's name.
bool is_name(const std::string& item) {
  // The empty test comes first because item[0] is a character to judge only when there is one.
  if (item.empty() || (item[0] >= '0' && item[0] <= '9')) return false;
  if (item == "table" || item == "key") return false;
  return std::all_of(item.begin(), item.end(), is_name_char);
}

// The items after "//", split at ';'; a last item of white space alone is
// what a final ';' and the line end leave.
std::vector<std::string> items_of(const char* text) {
  std::vector<std::string> items;
  const char* end = text + std::strlen(text);
  for (const char* start = text;;) {
    // Without a further ';' the search gives end, so the last piece is still added before the loop
    // stops.
    const char* semicolon = std::find(start, end, ';');
    items.push_back(trimmed(start, semicolon));
    if (semicolon == end) break;
    start = semicolon + 1;
  }
  // "id;name;\n" splits into "id", "name" and "", and loses the last. Just one item goes: "id;;"
  // keeps an empty second one, which makes the whole line no name list.
  if (items.size() > 1 && items.back().empty()) items.pop_back();
  return items;
}

// Takes a copy, since sorting brings equal names together but would lose the field order the
// caller still needs.
bool all_different(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return std::adjacent_find(items.begin(), items.end()) == items.end();
}

}  // namespace

bool read_field_names(const char* line, const s_schema& schema, std::vector<std::string>* names) {
  // Cleared before the first test, so each refusal leaves it empty; field_names() relies on that
  // when it appends the defaults.
  names->clear();
  if (line == nullptr || std::strncmp(line, "//", 2) != 0) return false;
  std::vector<std::string> items = items_of(line + 2);
  if (static_cast<int>(items.size()) != schema.nb_field) return false;
  if (!std::all_of(items.begin(), items.end(), is_name) || !all_different(items)) return false;
  *names = std::move(items);
  return true;
}

std::string default_field_name(int index, const s_field& field) {
  // The position makes the names differ even among fields of one type: index 1 with INT gives
  // "f2_INT", lowered to "f2_int" below.
  std::string name = "f" + std::to_string(index + 1) + "_" + type_keyword[field.type];
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return name;
}

bool field_names(const char* line, const s_schema& schema, std::vector<std::string>* names) {
  if (read_field_names(line, schema, names)) return true;
  for (int i = 0; i < schema.nb_field; ++i) names->push_back(default_field_name(i, schema.field[i]));
  return false;
}
