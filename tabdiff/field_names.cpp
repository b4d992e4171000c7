// Field names given by the comment line, or made of position and type.
#include "tabdiff/field_names.h"

#include <cctype>
#include <cstring>

namespace {

bool is_name(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    const bool ascii_alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ascii_alnum && c != '_') return false;
  }
  return name != "table" && name != "key";
}

std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The items of the comment after "//", or none when it names no fields; a
// last item of white space alone is what a final ";" and the line end leave.
std::vector<std::string> comment_items(const char* comment) {
  if (comment == nullptr || std::strncmp(comment, "//", 2) != 0) return {};
  const std::string body = comment + 2;
  std::vector<std::string> items;
  std::size_t start = 0;
  for (std::size_t end; (end = body.find(';', start)) != std::string::npos; start = end + 1) {
    items.push_back(trimmed(body.substr(start, end - start)));
  }
  items.push_back(trimmed(body.substr(start)));
  if (items.size() > 1 && items.back().empty()) items.pop_back();
  return items;
}

bool all_names(const std::vector<std::string>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!is_name(items[i])) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (items[j] == items[i]) return false;
    }
  }
  return true;
}

std::string position_name(int index, const s_field& field) {
  std::string name = "f" + std::to_string(index + 1) + "_";
  for (const char* p = type_keyword[field.type]; *p != '\0'; ++p) {
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  return name;
}

}  // namespace

std::vector<std::string> field_names(const s_schema& schema, const char* comment) {
  std::vector<std::string> items = comment_items(comment);
  if (static_cast<int>(items.size()) == schema.nb_field && all_names(items)) return items;
  std::vector<std::string> names;
  for (int i = 0; i < schema.nb_field; ++i) names.push_back(position_name(i, schema.field[i]));
  return names;
}
