// Running tabdump and the converter in process, and random text tables.
#include "tests/tabdump/dump_run.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "tabconv/tabconv.h"
#include "tabdump/tabdump.h"

// These helpers run the dump and the conversion inside the test process and make random text
// tables to feed them. run_tabdump parses its words and gives the options to run_dump with one
// console for the dump and another for the messages; convert_file converts a file and reads the
// result back. random_text_table writes header sections first, then data lines that follow the
// field list drawn for the header. One generator is passed by reference through all its helpers,
// so a draw added or removed anywhere changes what the same seeds give from there on.
s_dump run_tabdump(const std::vector<std::string>& words) {
  std::vector<std::string> argv = {"tabdump"};
  argv.insert(argv.end(), words.begin(), words.end());
  // The options may point into these strings, so argv must not grow from here on and must outlast
  // run_dump.
  std::vector<char*> pointers;
  for (std::string& word : argv) pointers.push_back(word.data());
  s_dump_options options;
  if (parse_command_line(static_cast<int>(pointers.size()), pointers.data(), &options) !=
      e_dump_command::dump) {
    // Words that are no dump fail the test at once, even where the caller expects status 1.
    ADD_FAILURE() << "not a dump command";
    return {1, "", ""};
  }
  Console out;
  Console console;
  const int status = run_dump(options, out.stream(), console.stream());
  return {status, out.text(), console.text()};
}

std::string convert_file(const std::string& text_path, const std::string& dbt_path, int* status) {
  Console console;
  *status = run_conversion(text_path.c_str(), dbt_path.c_str(), false, console.stream());
  bool exists = false;
  const std::string bytes = read_text(dbt_path, &exists);
  // A file that is not there gives "" too, with *status as the conversion returned it.
  if (*status != 0 || !exists) return "";
  return bytes;
}

namespace {

// Takes exactly one draw. The list must not be empty, as the draw is taken modulo its size.
std::string pick(std::mt19937& random, std::initializer_list<const char*> texts) {
  return *(texts.begin() + random() % texts.size());
}

// The text is drawn without regard to the field's type, so a narrow field also gets values far out
// of its range.
std::string integer_text(std::mt19937& random) {
  switch (random() % 6) {
    case 0: return std::to_string(static_cast<std::int32_t>(random()));
    // -300 to 299, which crosses the ends of both signed and unsigned bytes: -128, 127 and 255.
    case 1: return std::to_string(static_cast<int>(random() % 600) - 300);
    // Past the ends of 32 bits, the largest unsigned value, and one more than the largest signed
    // one.
    case 2: return pick(random, {"99999999999", "-99999999999", "4294967295", "2147483648"});
    case 3: return pick(random, {" 12abc", "abc", "+7", "  -0", "\t5"});
    case 4: return pick(random, {"ONE", "xTWOx", "BIG"});  // constants
    // 0 to 69999, so some values pass the 65535 of a word.
    default: return std::to_string(random() % 70000);
  }
}

std::string float_text(std::mt19937& random) {
  char text[64];
  switch (random() % 6) {
    case 0: {
      const std::uint32_t bits = static_cast<std::uint32_t>(random());
      float value = 0;
      std::memcpy(&value, &bits, sizeof value);
      // Hexadecimal digits give the float's bits exactly, so any finite pattern can be written
      // without rounding.
      std::snprintf(text, sizeof text, "%a", double{value});
      return text;
    }
    case 1: std::snprintf(text, sizeof text, "%.3f", (random() % 100000) / 7.0); return text;
    // 1e40 is too large for a float, and -1e-50 is so small that it rounds to zero.
    case 2: return pick(random, {"inf", "-inf", "nan", "-nan", "nan(0x12345)", "1e40", "-1e-50"});
    case 3: return pick(random, {"4.48", "0.1", "1e10", "3.4028235e38", "1e-45", "0x1.8p3"});
    case 4: return pick(random, {"ONE", "HALF", "none"});
    default: std::snprintf(text, sizeof text, "%.9g", (random() % 2000000) * 1e-3); return text;
  }
}

// Any text but ';', line ends and zero bytes; sometimes longer than the field.
std::string string_text(std::mt19937& random, int size) {
  // \xC3\xA9 is one letter in UTF-8, but its bytes are drawn singly, and \xFF never occurs in
  // UTF-8. The -1 in the draw below keeps out the literal's closing zero.
  static const char alphabet[] = "ab Z09//<>=\t\r-.\xC3\xA9\xFF";
  std::string text = random() % 8 == 0 ? "//" : "";
  // 1 to size + 3 bytes: a STRING 12 gets up to 15. A text begun with "//" keeps both bytes even
  // when the length drawn is 1.
  const int length = 1 + static_cast<int>(random() % (size + 3));
  while (static_cast<int>(text.size()) < length) text += alphabet[random() % (sizeof alphabet - 1)];
  return text;
}

std::string field_line(std::mt19937& random, std::vector<s_field>* fields) {
  std::string line;
  const int count = 1 + static_cast<int>(random() % 8);
  for (int i = 0; i < count; ++i) {
    const std::int8_t type = static_cast<std::int8_t>(random() % type_count);
    const int size = type == type_string ? 1 + static_cast<int>(random() % 12) : typesize[type];
    // Kept in the order written, because data_line matches its values to the fields by position.
    fields->push_back({type, size});
    line += type_keyword[type];
    if (type == type_string) line += " " + std::to_string(size);
    line += ';';
  }
  return line + "\n";
}

// Writes one value for each field, in order.
std::string data_line(std::mt19937& random, const std::vector<s_field>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const s_field& field = fields[i];
    if (field.type == type_string) {
      line += string_text(random, field.size);
    } else {
      line += field.type == type_float ? float_text(random) : integer_text(random);
    }
    // A last value without ';' keeps its line feed.
    if (i + 1 < fields.size() || random() % 6 != 0) line += ';';
  }
  return line + "\n";
}

}  // namespace

std::string random_text_table(unsigned header_seed, unsigned data_seed, int tableID, bool names) {
  std::mt19937 random(header_seed);
  std::vector<s_field> fields;
  std::string text = field_line(random, &fields);
  text += "TABLEID " + std::to_string(tableID) + "\n";
  // Data may use ONE, xTWOx, BIG or HALF whichever of these is picked, so some tables name
  // constants that they do not define.
  text += pick(random, {"", "ONE=1\n", "ONE=1\nxTWOx=-2\nBIG=99999\nHALF=0.5\n"});
  text += "<ENDSTRING>\n";
  // Starting afresh here makes the data independent of how many draws the header took, and the
  // header the same for every data_seed.
  random.seed(data_seed);
  // Both branches take exactly one draw, so the same seeds give the same data lines with names or
  // without.
  if (names) {
    text += "//";
    for (std::size_t i = 0; i < fields.size(); ++i) text += " c" + std::to_string(i) + "_x;";
    // There is at least one field, so the character taken off is a ';': two fields give "// c0_x;
    // c1_x".
    if (random() % 2 == 0) text.pop_back();  // the final ';' may be left out
    text += "\n";
  } else if (random() % 3 == 0) {
    text += "// a comment\n";
  }
  // 0 to 11 lines, so a table may hold no data at all; about one line in ten is only blanks.
  const int lines = static_cast<int>(random() % 12);
  for (int i = 0; i < lines; ++i) {
    text += random() % 10 == 0 ? "  \n" : data_line(random, fields);
  }
  // About one table in five ends without its closing mark.
  if (random() % 5 != 0) text += "<ENDDATA>\n";
  return text;
}
