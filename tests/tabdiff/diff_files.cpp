// Building tabdiff's inputs in memory and running it in process.
#include "tests/tabdiff/diff_files.h"

#include <regex>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "console.h"
#include "tabdiff/command_line.h"
#include "tabdiff/tabdiff.h"

namespace {

// Low byte first: 300 is 0x012C and gives 2C 01. Bits above the sixteenth are dropped.
void put16(std::string* out, unsigned value) {
  *out += static_cast<char>(value & 0xFF);
  *out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first, which keeps the whole number low byte first.
void put32(std::string* out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

// The offset just behind the last field, which is the sum of all widths.
std::size_t s_test_layout::length() const { return offset(fields.size()); }

// Adds up the widths of the fields before i, so i may equal the number of fields but not exceed
// it. For an INT followed by a STRING 7 the offsets are 0, 4 and, at the end, 12.
std::size_t s_test_layout::offset(std::size_t i) const {
  std::size_t at = 0;
  for (std::size_t f = 0; f < i; ++f) at += field_width(fields[f]);
  return at;
}

std::string s_test_layout::text_table() const {
  std::string text;
  for (const s_field& field : fields) {
    text += type_keyword[field.type];
    // Only a STRING states its size, because the other types have a fixed one.
    if (field.type == type_string) text += " " + std::to_string(field.size);
    text += ";";
  }
  // The names' line has to start with "//" right after <ENDSTRING>. Fields id and name give "//
  // id; name;".
  text += "\nTABLEID " + std::to_string(table) + "\n<ENDSTRING>\n//";
  for (const std::string& name : names) text += " " + name + ";";
  return text + "\n1;\n<ENDDATA>\n";
}

// A 16-byte header with the number of entries, then for each entry its table, a zero byte, key and
// data size in 6 bytes, and the data. Order and repeated keys are kept as given, so tests can
// build shuffled or shared entries. Key and size must fit in 16 bits.
std::string archive_bytes(const std::vector<s_test_record>& records) {
  std::string out;
  put32(&out, static_cast<std::uint32_t>(records.size()));
  put32(&out, 0);
  put32(&out, 0);
  put32(&out, 0);
  for (const s_test_record& record : records) {
    out += static_cast<char>(record.table);
    out += '\0';
    put16(&out, static_cast<unsigned>(record.key));
    put16(&out, static_cast<unsigned>(record.data.size()));
    out += record.data;
  }
  return out;
}

// The header is 8 bytes and holds no record count, and a record's key is its position. The records
// must each have the stated length, since nothing else marks where one ends.
std::string table_file_bytes(int table, std::size_t length, const std::vector<std::string>& records) {
  std::string out;
  put16(&out, static_cast<unsigned>(length));
  out += static_cast<char>(table);
  out += std::string(5, '\0');
  for (const std::string& record : records) out += record;
  return out;
}

s_test_layout random_layout(std::mt19937* random, int table) {
  s_test_layout layout{table, {}, {}};
  const int count = 1 + static_cast<int>((*random)() % 6);
  const bool named = (*random)() % 2 == 0;
  for (int i = 0; i < count; ++i) {
    const auto type = static_cast<std::int8_t>((*random)() % type_count);
    // A STRING gets a random size of 1 to 8; for other types the size comes from the type.
    const int size = type == type_string ? 1 + static_cast<int>((*random)() % 8) : typesize[type];
    layout.fields.push_back({type, size});
    std::string name = named ? "v" + std::to_string(i) + "_x" : "";
    // Mirrors the names tabdiff makes up by position, counted from 1, such as f1_byte, so expected
    // results can use names[i] in both cases.
    if (!named) name = "f" + std::to_string(i + 1) + "_" + type_keyword[type];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    layout.names.push_back(name);
  }
  // The extra name sits behind the last field, so names[i] stays right for every field.
  if (!named) layout.names.push_back("extra");  // one name too many: names by position
  return layout;
}

// Any bit pattern can occur, including NaN floats and zeros or invalid UTF-8 inside strings.
std::string random_record(std::mt19937* random, const s_test_layout& layout) {
  std::string record;
  for (const s_field& field : layout.fields) {
    const std::size_t width = field_width(field);
    for (std::size_t i = 0; i < width; ++i) record += static_cast<char>((*random)() & 0xFF);
    if (field.type == type_string) record.back() = '\0';
  }
  return record;
}

s_diff_run run_tabdiff(const std::vector<std::string>& words) {
  // These strings must live until run_diff returns, because the options point into them.
  std::vector<std::string> argv = {"tabdiff"};
  argv.insert(argv.end(), words.begin(), words.end());
  std::vector<char*> pointers;
  for (std::string& word : argv) pointers.push_back(word.data());
  s_diff_options options;
  if (parse_command_line(static_cast<int>(pointers.size()), pointers.data(), &options) !=
      e_diff_command::diff) {
    // Help, version or a usage error here is a mistake in the test. The run is marked as failed
    // and returns trouble, without comparing anything.
    ADD_FAILURE() << "not a comparison";
    return {status_trouble, "", ""};
  }
  Console out;
  Console err;
  const int status = run_diff(options, out.stream(), err.stream());
  return {status, out.text(), err.text()};
}

// Orders by op first, then table, key and field, so additions sort before changes and those before
// removals.
bool s_named::operator<(const s_named& other) const {
  return std::tie(op, table, key, field) < std::tie(other.op, other.table, other.key, other.field);
}

bool s_named::operator==(const s_named& other) const {
  return std::tie(op, table, key, field) == std::tie(other.op, other.table, other.key, other.field);
}

std::vector<s_named> named_records(const std::string& jsonl) {
  // Needs op, table and key at the start of the line in that order. Table and summary objects do
  // not match and are skipped below.
  static const std::regex object(R"re(^\{"op":"(change|add|remove)","table":(\d+),"key":(\d+))re");
  static const std::regex field(R"re(,"field":"([^"]*)")re");
  std::vector<s_named> named;
  std::istringstream lines(jsonl);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_search(line, match, object)) continue;
    // Copies the parts out before the next search overwrites match.
    s_named record{match[1], std::stoi(match[2]), std::stoi(match[3]), ""};
    if (record.op == "change" && std::regex_search(line, match, field)) record.field = match[1];
    named.push_back(record);
  }
  return named;
}
