// A plain model of the converter's rules.
#include "tabconv_model.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t max_fields = 100;
constexpr std::size_t max_constants = 200;
constexpr std::size_t max_name_length = 99;
constexpr std::size_t max_text_length = 14;
constexpr std::uint64_t max_record_length = 65535;
constexpr std::uint64_t kept_short_lines = 100;
constexpr int float_type = 6;
constexpr int string_type = 7;

struct s_model_field {
  int type;
  long long size;  // the declared length for a STRING
};

struct s_model_constant {
  std::string name;
  std::string text;
};

// One item of a split line, and where the separator that ended it stands
// (the line's length when none did), as strtok leaves it.
struct s_item {
  std::string text;
  std::size_t end;
};

// Splits text from `from` on at any of separators: runs of separators count
// once, and no item is empty.
std::vector<s_item> split(const std::string& text, const char* separators, std::size_t from = 0) {
  std::vector<s_item> items;
  std::size_t at = from;
  while (true) {
    at = text.find_first_not_of(separators, at);
    if (at == std::string::npos) return items;
    std::size_t end = text.find_first_of(separators, at);
    if (end == std::string::npos) end = text.size();
    items.push_back({text.substr(at, end - at), end});
    at = end;
  }
}

bool begins_with(const std::string& text, const char* start) {
  return text.compare(0, std::strlen(start), start) == 0;
}

bool is_blank(const std::string& line) {
  for (const char c : line) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The text's lines, each with its line feed; a carriage return before a line
// feed is dropped, and a byte order mark at the very start is skipped.
std::vector<std::string> lines_of(const std::string& text) {
  const std::size_t start = begins_with(text, "\xEF\xBB\xBF") ? 3 : 0;
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    line += text[i];
    if (text[i] == '\n') {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void append_little_endian(std::string* out, std::uint32_t bits, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// The nearest single-precision value, infinite past the largest one.
float nearest_float(double value) {
  const double halfway_past_max = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
    const float limit = std::fabs(value) >= halfway_past_max ? INFINITY : FLT_MAX;
    return value < 0 ? -limit : limit;
  }
  return static_cast<float>(value);
}

std::uint32_t float_bits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

const char* const type_words[] = {"BYTE", "WORD", "DWORD", "TINY", "SHORT", "INT", "FLOAT"};
const int type_widths[] = {1, 2, 4, 1, 2, 4, 4};

// One run of the converter over lines held whole.
class ModelRun {
 public:
  ModelRun(const std::string& text, bool debug) : p_lines(lines_of(text)), p_debug(debug) {}

  // Runs the passes in order; false at the first that fails, with its
  // messages and the command's message for it printed.
  bool convert() {
    if (!fields()) return fail("- Error reading the Field structure\n");
    if (!table_id()) return fail("- Could not read tableID\n");
    if (!constants()) return fail("- Error reading strings\n");
    if (!data()) return fail("- Error reading data\n");
    return true;
  }

  const std::string& console() const { return p_console; }
  std::string table_file() const;
  std::string summary(const std::string& input_name, const std::string& output_name) const;

 private:
  bool fail(const std::string& message) {
    p_console += message;
    return false;
  }
  // The next line, "" past the end; false for a line that holds a NUL byte,
  // which is named unless in_data: the data pass names it last.
  bool next_line(std::string* line, bool in_data = false);
  bool fields();
  bool declaration(const std::vector<s_item>& items, std::size_t* at);
  bool table_id();
  bool table_id_value(const std::vector<s_item>& items);
  bool constants();
  bool constant(const std::string& line);
  bool data();
  void data_line(const std::string& line);
  void value(const std::string& text, const s_model_field& field);
  std::string substituted(const std::string& text) const;
  std::uint64_t record_length() const;

  std::vector<std::string> p_lines;
  bool p_debug;
  std::size_t p_next = 0;  // index of the next line to read
  std::string p_console;
  std::vector<s_model_field> p_fields;
  int p_table_id = 0;
  std::vector<s_model_constant> p_constants;
  std::string p_records;
  std::uint64_t p_nb_entry = 0;
  std::uint64_t p_nb_short_line = 0;
  std::string p_short_lines;  // the first kept_short_lines messages for them
  std::string p_nul_line;     // the message for a line with a NUL byte
};

bool ModelRun::next_line(std::string* line, bool in_data) {
  *line = p_next < p_lines.size() ? p_lines[p_next] : "";
  ++p_next;
  if (line->find('\0') == std::string::npos) return true;
  p_nul_line = "- Line " + std::to_string(p_next) + ": NUL byte\n";
  if (!in_data) p_console += p_nul_line;
  return false;
}

std::uint64_t ModelRun::record_length() const {
  std::uint64_t length = 0;
  for (const s_model_field& field : p_fields) {
    length += static_cast<std::uint64_t>(field.size) + (field.type == string_type ? 1 : 0);
  }
  return length;
}

bool ModelRun::fields() {
  std::string line;
  if (!next_line(&line)) return false;
  const std::vector<s_item> items = split(line, "; ");
  for (std::size_t at = 0; at < items.size(); ++at) {
    if (items[at].text == "\n") continue;
    if (p_fields.size() == max_fields) return fail("- Too much fields, limit is 100");
    if (!declaration(items, &at)) return false;
  }
  if (p_fields.empty()) return fail("- Line 1: no field declared\n");
  if (record_length() > max_record_length) {
    p_console +=
        "- Line 1: record length " + std::to_string(record_length()) + " exceeds 65535 bytes\n";
    return false;
  }
  for (std::size_t i = 0; p_debug && i < p_fields.size(); ++i) {
    p_console += "Field " + std::to_string(i) + " : type " + std::to_string(p_fields[i].type) +
                 ", length " + std::to_string(p_fields[i].size) + "\n";
  }
  return true;
}

// The declaration at *at; a STRING takes its length from the next item,
// and *at is left on the last item used.
bool ModelRun::declaration(const std::vector<s_item>& items, std::size_t* at) {
  const std::string& word = items[*at].text;
  for (int type = 0; type < string_type; ++type) {
    if (word == type_words[type]) {
      p_fields.push_back({type, type_widths[type]});
      return true;
    }
  }
  if (word != "STRING") return fail("- Field type " + word + " not recognised\n");
  const long long length = *at + 1 < items.size() ? model_integer(items[++*at].text) : 0;
  if (length == 0) return fail("- STRING require a numeric length\n");
  if (length < 0) {
    return fail("- Line 1: STRING length " + std::to_string(length) + " is negative\n");
  }
  p_fields.push_back({string_type, length});
  return true;
}

bool ModelRun::table_id() {
  std::string line;
  if (!next_line(&line)) return false;
  const std::vector<s_item> items = split(line, " ");
  bool read = false;
  if (items.empty() || items[0].text != "TABLEID") {
    p_console += "- No TableID specified\n";
  } else {
    read = table_id_value(items);
  }
  if (p_debug) p_console += "TableID " + std::to_string(p_table_id) + "\n";
  return read;
}

// The item after the keyword: decimal digits, white space around them, and
// a number from 0 to 254.
bool ModelRun::table_id_value(const std::vector<s_item>& items) {
  const std::string text = items.size() > 1 ? items[1].text : "";
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  const std::size_t digits = at;
  int number = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    number = std::min(number * 10 + (text[at] - '0'), 1000);
  }
  const bool any_digit = at > digits;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (!any_digit || at != text.size() || number > 254) {
    p_console += "- Line 2: TableID must be a number from 0 to 254\n";
    return false;
  }
  p_table_id = number;
  return true;
}

bool ModelRun::constants() {
  while (p_next < p_lines.size()) {
    std::string line;
    if (!next_line(&line)) return false;
    if (begins_with(line, "<ENDSTRING>")) {
      for (std::size_t i = 0; p_debug && i < p_constants.size(); ++i) {
        p_console += "String " + std::to_string(i) + " : " + p_constants[i].name + " = |" +
                     p_constants[i].text + "|\n";
      }
      return true;
    }
    if (!constant(line)) break;
  }
  return fail("- Cannot find <ENDSTRING> found\n");
}

// The name runs up to an equals sign or a space; the text starts just past
// that one separator and runs to a space, a tab or the line end.
bool ModelRun::constant(const std::string& line) {
  const std::string number = std::to_string(p_next);
  if (p_constants.size() == max_constants) {
    return fail("- Line " + number + ": too many strings, limit is 200\n");
  }
  const std::vector<s_item> names = split(line, "= ");
  std::vector<s_item> texts;
  if (!names.empty() && names[0].end < line.size()) texts = split(line, " \t\n", names[0].end + 1);
  if (names.empty()) p_console += "- Error while parsing strings\n";
  if (texts.empty()) p_console += "- Error while parsing strings\n";
  if (names.empty() || texts.empty()) return false;
  if (names[0].text.size() > max_name_length) {
    return fail("- Line " + number + ": string name longer than 99 characters\n");
  }
  if (texts[0].text.size() > max_text_length) {
    return fail("- Line " + number + ": string text longer than 14 characters\n");
  }
  p_constants.push_back({names[0].text, texts[0].text});
  return true;
}

// The echo ends first, then come the short lines, then a line with a NUL
// byte, which ends the section.
bool ModelRun::data() {
  std::string line;
  bool whole = next_line(&line, true);
  if (whole && begins_with(line, "//")) whole = next_line(&line, true);
  while (whole && !begins_with(line, "<ENDDATA>") && p_next <= p_lines.size()) {
    if (!is_blank(line)) data_line(line);
    whole = next_line(&line, true);
  }
  if (p_debug) p_console += "\n";
  p_console += p_short_lines;
  if (p_nb_short_line > kept_short_lines) {
    p_console += "- " + std::to_string(p_nb_short_line - kept_short_lines) + " more short lines\n";
  }
  p_console += p_nul_line;
  return whole && p_nb_short_line == 0;
}

void ModelRun::data_line(const std::string& line) {
  std::vector<s_item> values = split(line, ";");
  if (!values.empty() && values.back().text == "\n") values.pop_back();
  const std::size_t used = std::min(values.size(), p_fields.size());
  for (std::size_t i = 0; p_debug && i < used; ++i) {
    p_console +=
        (i == 0 ? "\n0:" : "| " + std::to_string(i) + ":") + values[i].text + (i == 0 ? "" : " ");
  }
  if (values.size() < p_fields.size()) {
    if (p_nb_short_line++ < kept_short_lines) {
      p_short_lines += "- Line " + std::to_string(p_next) + ": " + std::to_string(values.size()) +
                       " values, " + std::to_string(p_fields.size()) + " fields expected\n";
    }
    return;
  }
  for (std::size_t i = 0; i < used; ++i) value(values[i].text, p_fields[i]);
  ++p_nb_entry;
}

std::string ModelRun::substituted(const std::string& text) const {
  for (const s_model_constant& constant : p_constants) {
    if (text.find(constant.name) != std::string::npos) return constant.text;
  }
  return text;
}

void ModelRun::value(const std::string& text, const s_model_field& field) {
  if (field.type == string_type) {
    std::string kept = text.substr(0, static_cast<std::size_t>(field.size));
    kept.resize(static_cast<std::size_t>(field.size) + 1, '\0');
    p_records += kept;
    return;
  }
  const std::string number = substituted(text);
  const std::uint32_t bits = field.type == float_type
                                 ? float_bits(nearest_float(model_real(number)))
                                 : static_cast<std::uint32_t>(model_integer(number));
  append_little_endian(&p_records, bits, type_widths[field.type]);
}

std::string ModelRun::table_file() const {
  std::string file;
  append_little_endian(&file, static_cast<std::uint32_t>(record_length()), 2);
  append_little_endian(&file, static_cast<std::uint32_t>(p_table_id), 1);
  file.append(5, '\0');  // the reserved bytes
  return file + p_records;
}

std::string ModelRun::summary(const std::string& input_name, const std::string& output_name) const {
  return input_name + " => " + output_name + "\nTable " + std::to_string(p_table_id) + " : " +
         std::to_string(p_fields.size()) + " Fields, " + std::to_string(record_length()) +
         " Byte, " + std::to_string(p_constants.size()) + " Strings, " +
         std::to_string(p_nb_entry) + " Entries => " + std::to_string(8 + p_records.size()) +
         " bytes written\n";
}

}  // namespace

s_model_run model_conversion(const std::string& text, const std::string& input_name,
                             const std::string& output_name, bool debug) {
  ModelRun run(text, debug);
  s_model_run result;
  if (run.convert()) {
    result.status = 0;
    result.output_exists = true;
    result.output = run.table_file();
    result.console = run.console() + run.summary(input_name, output_name);
  } else {
    result.console = run.console();
  }
  return result;
}

std::int32_t model_integer(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

double model_real(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
