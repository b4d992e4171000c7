// Random text tables for the tests that compare two conversions.
#include "random_tables.h"

#include <cstdint>
#include <iterator>

namespace {

// Strings together a field line, a table id line, constants and data lines, with each choice drawn
// from one seeded generator. The header steps record field types, sizes and constant names, and
// the data lines then use these to make values that suit their fields or mention a constant. So
// the three header calls must be finished before the first data_line. Faults are mixed in at low
// odds, which leaves many tables convertible.
const char* const type_words[] = {"BYTE", "WORD", "DWORD", "TINY", "SHORT", "INT", "FLOAT"};

// Besides range limits, these probe rounding: 9007199254740993 is 2^53 + 1, which a double cannot
// hold, and 1e22 is the last power of ten it holds exactly.
const char* const odd_number_texts[] = {
    "300",   "70000",  "-1",      "4294967295", "2147483648", "-2147483649", "99999999999999",
    "1,5",   "1,000",  "0x10",    "12abc",      "  7  ",      "\t-3",        "+5",
    "-",     "+",      "",        "1.5",        "-0.0",       "3.4e39",      "1e-50",
    "1e400", "0x1p3",  "0X1.8P1", "inf",        "-INF",       "nan",         "nan(12)",
    "infinity", ".5",  "5.",      "e5",         "1e",         "1e+",         "1.5e-3x",
    "123456789012345678901234567890", "0.000000000000000000000000001", "1e22", "1e23",
    "9007199254740993", "4.48", "2.26", "0.1", "-.25E+2"};

// "=x" after a name gives "A==x": the name ends at the first "=", and the text is "=x".
const char* const constant_texts[] = {"2", "8", "-1", "300", "1.5", "0x10", "abc", "inf",
                                      "1e3", "70000", "-2147483649", "=x", "12abc", "0"};

// Characters for constant names, chosen so that names overlap, nest, and
// sometimes look like numbers.
const char name_chars_pool[] = "ABCEHLOR_-.e0159";

class TableMaker {
 public:
  explicit TableMaker(unsigned seed) : p_random(seed) {}

  std::string table() {
    std::string text = field_line() + table_id_line() + constants();
    if (chance(4)) text += "// comment" + line_end();
    const int lines = pick(40);
    // The flag marks the last line, the one that data_line may cut short on purpose.
    for (int i = 0; i < lines; ++i) text += data_line(i + 1 == lines);
    if (chance(2)) text += "<ENDDATA>" + std::string(chance(3) ? " trailing" : "") + line_end();
    if (chance(3)) text += "1;2;3;\n";
    return text;
  }

 private:
  // n must be above zero, as it is the divisor; pick(8) gives 0 to 7.
  int pick(int n) { return static_cast<int>(p_random() % static_cast<unsigned>(n)); }
  bool chance(int one_in) { return pick(one_in) == 0; }
  std::string line_end() { return chance(4) ? "\r\n" : "\n"; }

  std::string field_line() {
    p_types.clear();
    p_sizes.clear();
    const int fields = 1 + pick(8);
    std::string line;
    for (int i = 0; i < fields; ++i) {
      // 0 to 6 index type_words; 7 stands for STRING, which needs a length as well.
      const int type = pick(8);
      p_types.push_back(type);
      if (type == 7) {
        const int size = 1 + pick(chance(10) ? 300 : 12);
        p_sizes.push_back(size);
        line += "STRING" + std::string(chance(3) ? ";" : " ") + std::to_string(size);
      } else {
        // The 0 keeps p_sizes in step with p_types, since both are read with the same index.
        p_sizes.push_back(0);
        line += type_words[type];
      }
      line += chance(5) ? " ;" : ";";
    }
    // A replaced line leaves p_types and p_sizes as drawn, so data_line still has at least one
    // field to work with.
    if (chance(40)) line = "BYTE;byte;";
    if (chance(40)) line = odd_field_line();
    return line + line_end();
  }

  // Field lines at and past the passes' limits.
  std::string odd_field_line() {
    // "STRING 65534;" makes a record of exactly 65535 bytes with its closing zero; adding a BYTE
    // goes one past the limit.
    static const char* const lines[] = {"STRING -5;", "STRING 70000;", "STRING 65534;",
                                        "STRING 65534;BYTE;", " ; ;", "STRING;", "INT;STRING",
                                        "WORD;DWORD"};
    std::string line;
    switch (pick(3)) {
      case 0:
        // The bound is drawn again at each test, yet the count ends at 100 or 101: at i = 100 a
        // draw of 1 allows one more, and 101 never passes.
        for (int i = 0; i < 100 + pick(2); ++i) line += "BYTE;";
        return line;
      default:
        return lines[pick(sizeof lines / sizeof *lines)];
    }
  }

  std::string table_id_line() {
    static const char* const odd_ids[] = {"TABLEID 255", "TABLEID -1", "TABLEID 1x",
                                          "TABLEID\t1", "tableid 1", "TABLEID", "TABLEID  007"};
    // The usual ids run from 0 to 254; 255 is left to the odd ones because it is refused.
    if (chance(15)) return odd_ids[pick(sizeof odd_ids / sizeof *odd_ids)] + line_end();
    return "TABLEID " + std::to_string(pick(255)) + (chance(5) ? " extra" : "") + line_end();
  }

  std::string name() {
    std::string text;
    const int length = 1 + pick(chance(3) ? 2 : 6);
    // The - 1 keeps the array's terminating zero out of the names.
    for (int i = 0; i < length; ++i) text += name_chars_pool[pick(sizeof name_chars_pool - 1)];
    return text;
  }

  std::string constants() {
    p_names.clear();
    const int count = chance(3) ? 0 : pick(12);
    std::string text;
    for (int i = 0; i < count; ++i) {
      p_names.push_back(name());
      text += p_names.back() + "=" +
              constant_texts[pick(sizeof constant_texts / sizeof *constant_texts)];
      text += (chance(6) ? " more words" : "") + line_end();
    }
    if (chance(40)) text += "NOTEXT=" + line_end();
    // Names of 99 or 100 characters and, below, texts of 14 or 15 fall on both sides of the
    // limits.
    if (chance(60)) text += std::string(99 + pick(2), 'N') + "=1" + line_end();
    if (chance(60)) text += "LONG=" + std::string(14 + pick(2), '7') + line_end();
    // Up to the limit of constants, or one past it.
    const int last = chance(80) ? 200 + pick(2) : count;
    // Normally last equals count and nothing is added. These filler names stay out of p_names, so
    // values do not pick them.
    for (int i = count; i < last; ++i) {
      text += "C" + std::to_string(i) + "=" + std::to_string(i) + line_end();
    }
    return text + "<ENDSTRING>" + line_end();
  }

  std::string number() {
    std::string text;
    switch (pick(5)) {
      case 0:
        text = odd_number_texts[pick(sizeof odd_number_texts / sizeof *odd_number_texts)];
        break;
      case 1:
        text = std::to_string(static_cast<int>(p_random() % 600) - 300);
        break;
      case 2:
        text = std::to_string(p_random() % 100000) + "." + std::to_string(p_random() % 1000);
        break;
      case 3:
        // The generator gives 0 to 4294967295, so the shift covers the whole signed 32-bit range.
        text = std::to_string(static_cast<std::int64_t>(p_random()) - 2147483648LL);
        break;
      default:
        text = std::to_string(p_random() % 256);
        break;
    }
    if (!p_names.empty() && chance(4)) {
      const std::string& used = p_names[pick(static_cast<int>(p_names.size()))];
      // Half the time the name stands alone; otherwise it is embedded, as in "12 HELLOx", to test
      // matching inside a value.
      text = chance(2) ? used : text + (chance(2) ? " " : "") + used + (chance(2) ? "x" : "");
    }
    if (chance(6)) text = " " + text;
    if (chance(8)) text += "  ";
    return text;
  }

  std::string string_value(int size) {
    static const char* const pieces[] = {"a", "Z", " ", "\t", "\xC3\xA4", "=", "/", "\r", "0"};
    std::string text;
    // Up to size + 5 pieces, so some texts overrun the field; a two-byte piece can also be split
    // by the cut.
    const int length = pick(size + 6);
    for (int i = 0; i < length; ++i) text += pieces[pick(sizeof pieces / sizeof *pieces)];
    if (chance(30)) text += std::string(70000 + pick(1000), 'L');
    if (!p_names.empty() && chance(6)) text += p_names[0];
    return text;
  }

  std::string data_line(bool last) {
    if (chance(25)) return std::string(chance(2) ? "" : "  \t") + line_end();
    std::string line = chance(10) ? ";" : "";
    int values = static_cast<int>(p_types.size());
    if (chance(8)) values += 1 + pick(2);
    // Leaves 0 to values - 1 values. Other lines can fall short too, when an empty value makes two
    // separators count as one.
    if (last && chance(3)) values -= 1 + pick(values);
    for (int i = 0; i < values; ++i) {
      // Values beyond the declared fields start again at the first field's type.
      const std::size_t field = static_cast<std::size_t>(i) % p_types.size();
      line += p_types[field] == 7 ? string_value(p_sizes[field]) : number();
      if (i + 1 < values || !chance(5)) line += chance(12) ? ";;" : ";";
    }
    return line + line_end();
  }

  std::mt19937 p_random;
  std::vector<int> p_types;
  std::vector<int> p_sizes;
  std::vector<std::string> p_names;
};

}  // namespace

std::string random_table(unsigned seed) {
  TableMaker maker(seed);
  return maker.table();
}

std::vector<std::string> odd_numbers() {
  return std::vector<std::string>(std::begin(odd_number_texts), std::end(odd_number_texts));
}

// A NUL byte and short lines, which end the data pass, spread over a table.
std::string with_nul_and_short_lines(std::mt19937* random, std::string text) {
  // Without the marker the text comes back unchanged and nothing is drawn from random.
  const std::size_t data = text.find("<ENDSTRING>");
  if (data == std::string::npos) return text;
  const unsigned shorts = (*random)() % 10 == 0 ? 150 : (*random)() % 4;
  for (unsigned i = 0; i < shorts; ++i) text += "1\n";
  if ((*random)() % 3 == 0) text.insert(data + (*random)() % (text.size() - data), 1, '\0');
  return text;
}
