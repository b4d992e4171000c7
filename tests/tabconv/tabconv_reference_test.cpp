// The converter against the converter as it was, on random text tables of
// every field type, with constants, odd values, long lines and CR LF ends.
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion.h"
#include "reference_converter.h"
#include "tabconv/tabconv.h"

namespace {

// The index is the field's type number, as the debug listing prints it. Type 7, STRING, is not
// here because it needs a size and is written separately by field_line.
const char* const type_words[] = {"BYTE", "WORD", "DWORD", "TINY", "SHORT", "INT", "FLOAT"};

// Values at and past the 32-bit limits, decimal commas, hexadecimal, text after the digits,
// blanks, bare signs, the empty text, and reals that overflow, underflow or are not finite. Both
// the random tables and the direct number test draw on them.
const char* const odd_numbers[] = {
    "300",   "70000",  "-1",      "4294967295", "2147483648", "-2147483649", "99999999999999",
    "1,5",   "1,000",  "0x10",    "12abc",      "  7  ",      "\t-3",        "+5",
    "-",     "+",      "",        "1.5",        "-0.0",       "3.4e39",      "1e-50",
    "1e400", "0x1p3",  "0X1.8P1", "inf",        "-INF",       "nan",         "nan(12)",
    "infinity", ".5",  "5.",      "e5",         "1e",         "1e+",         "1.5e-3x",
    "123456789012345678901234567890", "0.000000000000000000000000001", "1e22", "1e23",
    "9007199254740993", "4.48", "2.26", "0.1", "-.25E+2"};

// Texts that are numbers, start like numbers or are none. "=x" gives a line such as "A==x", with a
// second equals sign after the name.
const char* const constant_texts[] = {"2", "8", "-1", "300", "1.5", "0x10", "abc", "inf",
                                      "1e3", "70000", "-2147483649", "=x", "12abc", "0"};

// Characters for constant names, chosen so that names overlap, nest, and
// sometimes look like numbers.
const char name_chars_pool[] = "ABCEHLOR_-.e0159";

// Builds one random text table per call of table(). The header functions record the types, sizes
// and constant names they wrote, and the data functions read those records to write values that
// mostly suit the fields. Chance comes from p_random alone, so in the same build a seed gives its
// table again.
class TableMaker {
 public:
  explicit TableMaker(unsigned seed) : p_random(seed) {}

  std::string table() {
    // Has to be finished before the first data_line, which uses the types, sizes and names left
    // behind by these calls.
    std::string text = field_line() + table_id_line() + constants();
    if (chance(4)) text += "// comment" + line_end();
    const int lines = pick(40);
    for (int i = 0; i < lines; ++i) text += data_line(i + 1 == lines);
    if (chance(2)) text += "<ENDDATA>" + std::string(chance(3) ? " trailing" : "") + line_end();
    // After an <ENDDATA> this is text behind the end line; without one it is a further data line,
    // whatever the number of fields.
    if (chance(3)) text += "1;2;3;\n";
    return text;
  }

 private:
  // Gives 0 to n - 1. n must be above zero, because it is the divisor.
  int pick(int n) { return static_cast<int>(p_random() % static_cast<unsigned>(n)); }
  // True once in one_in draws on average, so chance(4) is true for a quarter of them.
  bool chance(int one_in) { return pick(one_in) == 0; }
  // Drawn anew for each line, so one table can mix both line ends.
  std::string line_end() { return chance(4) ? "\r\n" : "\n"; }

  std::string field_line() {
    p_types.clear();
    p_sizes.clear();
    // From 1 to 8 fields. At least one is needed, as data_line divides by the number of types.
    const int fields = 1 + pick(8);
    std::string line;
    for (int i = 0; i < fields; ++i) {
      const int type = pick(8);
      p_types.push_back(type);
      if (type == 7) {
        // Sizes run from 1 to 12, and for about one field in ten from 1 to 300.
        const int size = 1 + pick(chance(10) ? 300 : 12);
        p_sizes.push_back(size);
        line += "STRING" + std::string(chance(3) ? ";" : " ") + std::to_string(size);
      } else {
        // Numbers get a size of 0 so that p_sizes and p_types keep the same length and one index
        // serves both.
        p_sizes.push_back(0);
        line += type_words[type];
      }
      line += chance(5) ? " ;" : ";";
    }
    // Replaces the whole line but not p_types, so the data lines that follow may have more or
    // fewer values than these two fields.
    if (chance(40)) line = "BYTE;byte;";
    return line + line_end();
  }

  std::string table_id_line() {
    if (chance(40)) return "TABLEID 255" + line_end();
    // pick(255) ends at 254, so the ID 255 comes only from the branch above.
    return "TABLEID " + std::to_string(pick(255)) + (chance(5) ? " extra" : "") + line_end();
  }

  std::string name() {
    std::string text;
    const int length = 1 + pick(chance(3) ? 2 : 6);
    // The - 1 leaves out the zero that ends the character array, which would otherwise get into
    // names.
    for (int i = 0; i < length; ++i) text += name_chars_pool[pick(sizeof name_chars_pool - 1)];
    return text;
  }

  std::string constants() {
    p_names.clear();
    const int count = chance(3) ? 0 : pick(12);
    std::string text;
    for (int i = 0; i < count; ++i) {
      // Names are not checked for repeats, so a table can define the same constant twice, with
      // different texts.
      p_names.push_back(name());
      text += p_names.back() + "=" +
              constant_texts[pick(sizeof constant_texts / sizeof *constant_texts)];
      text += (chance(6) ? " more words" : "") + line_end();
    }
    // A constant with nothing after its equals sign. It is not added to p_names, so values do not
    // use it on purpose.
    if (chance(40)) text += "NOTEXT=" + line_end();
    return text + "<ENDSTRING>" + line_end();
  }

  std::string number() {
    std::string text;
    switch (pick(5)) {
      case 0:
        text = odd_numbers[pick(sizeof odd_numbers / sizeof *odd_numbers)];
        break;
      case 1:
        // From -300 to 299, which crosses both ends of the range of a byte.
        text = std::to_string(static_cast<int>(p_random() % 600) - 300);
        break;
      case 2:
        text = std::to_string(p_random() % 100000) + "." + std::to_string(p_random() % 1000);
        break;
      case 3:
        // The generator gives 0 to 4294967295, so the result covers exactly the signed 32-bit
        // range. The subtraction is done in 64 bits, since a draw such as 4294967295 does not fit
        // an int.
        text = std::to_string(static_cast<std::int64_t>(p_random()) - 2147483648LL);
        break;
      default:
        text = std::to_string(p_random() % 256);
        break;
    }
    if (!p_names.empty() && chance(4)) {
      const std::string& used = p_names[pick(static_cast<int>(p_names.size()))];
      // Half of these values are a bare constant name. The others join a number and a name, with
      // or without a blank and a closing x: 12 and AB can give "12AB" or "12 ABx".
      text = chance(2) ? used : text + (chance(2) ? " " : "") + used + (chance(2) ? "x" : "");
    }
    if (chance(6)) text = " " + text;
    if (chance(8)) text += "  ";
    return text;
  }

  std::string string_value(int size) {
    static const char* const pieces[] = {"a", "Z", " ", "\t", "\xC3\xA4", "=", "/", "\r", "0"};
    std::string text;
    // Up to size + 5 pieces, so texts fall on both sides of the field size: for size 3, from 0 to
    // 8 pieces. One piece is two bytes long, so a cut at the size can fall inside it. No piece
    // holds a semicolon or a line feed, which would split the value or the line.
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
    // Leaves between 0 and values - 1 values. With 3 values, 1 to 3 are taken off and 0 to 2
    // remain.
    if (last && chance(3)) values -= 1 + pick(values);
    for (int i = 0; i < values; ++i) {
      // Values beyond the last field wrap round to the first, as if a second record began on the
      // same line.
      const std::size_t field = static_cast<std::size_t>(i) % p_types.size();
      line += p_types[field] == 7 ? string_value(p_sizes[field]) : number();
      // A doubled semicolon puts an empty value between two others, and the last semicolon of the
      // line is sometimes left off.
      if (i + 1 < values || !chance(5)) line += chance(12) ? ";;" : ";";
    }
    return line + line_end();
  }

  std::mt19937 p_random;
  std::vector<int> p_types;
  std::vector<int> p_sizes;
  std::vector<std::string> p_names;
};

// dir's in.txt converted by convert, with no table file left from an
// earlier run.
s_conversion convert_with(int (*convert)(const char*, const char*, bool, std::FILE*),
                          const TempDir& dir, bool debug) {
  std::remove(dir.path("out.dbt").c_str());
  // The caller must have written in.txt already. The lambda binds debug, which leaves the three
  // arguments that run_in passes.
  return run_in(dir, [convert, debug](const char* input, const char* output, std::FILE* console) {
    return convert(input, output, debug, console);
  });
}

// Chunks of a few bytes put chunk edges everywhere: inside lines, before and
// after end lines, between a CR and its LF, past records that do not fit.
const std::size_t chunk_sizes[] = {1, 13, 100, 4096};

// The conversion of text in chunks of chunk_bytes, 0 for line by line,
// plain or with warnings; no table file is left from an earlier run.
s_conversion convert_in_chunks(const TempDir& dir, const std::string& text,
                               std::size_t chunk_bytes, bool warn = false) {
  std::remove(dir.path("out.dbt").c_str());
  s_tabconv_options options;
  options.chunk_bytes = chunk_bytes;
  options.warn = warn;
  return convert_in(dir, text, options);
}

// A failed ASSERT returns from this function only, so callers that loop have to ask
// HasFatalFailure and return themselves.
void expect_same_result(const s_conversion& got, const s_conversion& expected,
                        const std::string& text) {
  ASSERT_EQ(got.status, expected.status) << text;
  ASSERT_EQ(got.console, expected.console) << text;
  ASSERT_EQ(got.output_exists, expected.output_exists) << text;
  ASSERT_EQ(got.output, expected.output) << text;
}

// The old converter stopped at the first short data line, the converter
// names every one: the table is compared up to the first.
std::string up_to_first_short_line(const TempDir& dir, const std::string& text) {
  write_text(dir.path("in.txt"), text);
  const std::string console = convert_with(reference::run_conversion, dir, false).console;
  const std::size_t expected = console.find(" fields expected\n");
  if (expected == std::string::npos) return text;
  const std::size_t start = console.rfind("- Line ", expected);
  long line = std::strtol(console.c_str() + start + 7, nullptr, 10);
  std::size_t cut = 0;
  while (line-- > 0 && cut != std::string::npos) {
    cut = text.find('\n', cut);
    if (cut != std::string::npos) ++cut;
  }
  return cut == std::string::npos ? text : text.substr(0, cut);
}

void expect_same_as_reference(const TempDir& dir, const std::string& whole_text) {
  const std::string text = up_to_first_short_line(dir, whole_text);
  // Writes the shortened text over the whole one that up_to_first_short_line left in in.txt.
  write_text(dir.path("in.txt"), text);
  for (const bool debug : {false, true}) {
    const s_conversion expected = convert_with(reference::run_conversion, dir, debug);
    expect_same_result(convert_with(run_conversion, dir, debug), expected, text);
    // The debug pass ends here, so chunk sizes are compared for plain runs only. It also comes
    // last, which means the out.dbt left for the caller is the one from the debug run.
    if (::testing::Test::HasFatalFailure() || debug) return;
    for (const std::size_t chunk_bytes : chunk_sizes) {
      SCOPED_TRACE("chunks of " + std::to_string(chunk_bytes));
      expect_same_result(convert_in_chunks(dir, text, chunk_bytes), expected, text);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// What the reference cannot judge, a NUL byte and every short line after the
// first, the line-by-line conversion does.
std::string with_nul_and_short_lines(std::mt19937* random, std::string text) {
  const std::size_t data = text.find("<ENDSTRING>");
  if (data == std::string::npos) return text;
  // About one table in ten gets 150 extra lines, the others 0 to 3. A line "1" is short only where
  // the table has two or more fields.
  const unsigned shorts = (*random)() % 10 == 0 ? 150 : (*random)() % 4;
  for (unsigned i = 0; i < shorts; ++i) text += "1\n";
  // The position lies between the start of <ENDSTRING> and the last byte, so the lines before that
  // marker stay as they were, while the marker itself can be hit.
  if ((*random)() % 3 == 0) text.insert(data + (*random)() % (text.size() - data), 1, '\0');
  return text;
}

}  // namespace

TEST(TabconvReference, RandomTablesGiveTheSameBytesAndMessages) {
  TempDir dir;
  int converted = 0;
  for (unsigned seed = 1; seed <= 2500; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TableMaker maker(seed);
    const std::string text = maker.table();
    expect_same_as_reference(dir, text);
    if (::testing::Test::HasFatalFailure()) return;
    bool exists = false;
    read_text(dir.path("out.dbt"), &exists);
    if (exists) ++converted;
  }
  // The tables must mostly convert, or the comparison says little.
  EXPECT_GT(converted, 1000);
}

TEST(TabconvReference, NumbersReadAsBefore) {
  for (const char* text : odd_numbers) {
    SCOPED_TRACE(text);
    EXPECT_EQ(text_to_long(text), reference::text_to_long(text));
    const double got = text_to_double(text);
    const double expected = reference::text_to_double(text);
    // Compares the bytes because == would call a NaN different from itself and -0.0 equal to 0.0;
    // the list has both.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
  }
}

TEST(TabconvReference, ChunkedRunsGiveTheSameBytesAndMessagesAsLineByLine) {
  TempDir dir;
  // One generator runs through all seeds, so the lines and NUL bytes added for a seed depend on
  // the seeds before it. Repeating a failure means starting again from seed 1.
  std::mt19937 random(7);
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TableMaker maker(seed);
    const std::string text = with_nul_and_short_lines(&random, maker.table());
    for (const bool warn : {false, true}) {
      const s_conversion expected = convert_in_chunks(dir, text, 0, warn);
      for (const std::size_t chunk_bytes : chunk_sizes) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk_bytes) + (warn ? ", -warn" : ""));
        expect_same_result(convert_in_chunks(dir, text, chunk_bytes, warn), expected, text);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// A device that refuses every write fails the first block of records: the
// messages up to it are the same in chunks as line by line.
TEST(TabconvReference, FailingWriteStopsChunksWhereLineByLineStops) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  std::string text = "BYTE;INT;STRING 4;\nTABLEID 3\n<ENDSTRING>\n";
  // Values out of range, texts cut and short lines, spread over the lines.
  for (int i = 0; i < 60000; ++i) {
    // Tested before the 89, so where both divide i, as at 0 and 8633, the line out of range wins
    // over the short one.
    if (i % 97 == 0) {
      text += "300;1;ab;\n";
    } else if (i % 89 == 0) {
      text += "1;2\n";
    } else {
      text += std::to_string(i % 256) + ";" + std::to_string(i) + ";abcdefg;\n";
    }
  }
  write_text(dir.path("in.txt"), text);
  for (const bool warn : {false, true}) {
    s_tabconv_options options;
    options.warn = warn;
    // Holds options by reference, so it sees the current warn and changes only the chunk size.
    // Status and messages come back as one string, and a single comparison covers both.
    const auto convert = [&](std::size_t chunk_bytes) {
      options.chunk_bytes = chunk_bytes;
      Console console;
      const int status = run_conversion(dir.path("in.txt").c_str(), "/dev/full", options,
                                        console.stream());
      return std::to_string(status) + "\n" + console.text();
    };
    const std::string expected = convert(0);
    // Makes sure the write did fail; otherwise two runs without any failure would agree as well.
    EXPECT_NE(expected.find("Cannot write output file /dev/full"), std::string::npos);
    for (const std::size_t chunk_bytes : chunk_sizes) {
      SCOPED_TRACE("chunks of " + std::to_string(chunk_bytes) + (warn ? ", -warn" : ""));
      EXPECT_EQ(convert(chunk_bytes), expected);
    }
  }
}

namespace {

// A stream of text whose reads fail once they reach fail_at.
struct s_failing_text {
  std::string text;
  std::size_t at;
  std::size_t fail_at;
};

ssize_t read_failing(void* cookie, char* buffer, std::size_t size) {
  s_failing_text* source = static_cast<s_failing_text*>(cookie);
  // Returning -1 with errno set marks a read error, where 0 would mean end of file. The bytes
  // before fail_at are handed out first, and the call after them fails. fail_at must not exceed
  // the size of text, as the copy below relies on it.
  if (source->at >= source->fail_at) {
    errno = EIO;
    return -1;
  }
  const std::size_t given = std::min(size, source->fail_at - source->at);
  std::memcpy(buffer, source->text.data() + source->at, given);
  source->at += given;
  return static_cast<ssize_t>(given);
}

std::string convert_failing(const TempDir& dir, const std::string& text, std::size_t fail_at,
                            const s_tabconv_options& options) {
  s_failing_text source{text, 0, fail_at};
  cookie_io_functions_t functions{read_failing, nullptr, nullptr, nullptr};
  std::FILE* input = fopencookie(&source, "r", functions);
  if (input == nullptr) return "no stream";
  // Unbuffered, so that each read of the converter meets the failure as it
  // asks.
  std::setvbuf(input, nullptr, _IONBF, 0);
  std::remove(dir.path("out.dbt").c_str());
  Console console;
  const int status = convert_stream(input, "in", dir.path("out.dbt").c_str(), options,
                                    console.stream());
  // Closed here, after the conversion and while source, which the stream points to, still exists.
  std::fclose(input);
  bool exists = false;
  read_text(dir.path("out.dbt"), &exists);
  return std::to_string(status) + (exists ? " written\n" : "\n") + console.text();
}

}  // namespace

// A read error anywhere in the data section: the same messages, in chunks
// as line by line, whatever lines came before it.
TEST(TabconvReference, ReadErrorStopsChunksWhereLineByLineStops) {
  TempDir dir;
  std::string text = "BYTE;STRING 3;\nTABLEID 2\n<ENDSTRING>\n";
  for (int i = 0; i < 30000; ++i) {
    text += i % 7000 == 0 ? "1\n" : std::to_string(i % 250) + ";ab;\r\n";
  }
  for (const std::size_t fail_at : {std::size_t{40}, std::size_t{5000}, std::size_t{70001},
                                    std::size_t{150003}, text.size() - 3, text.size()}) {
    for (const bool warn : {false, true}) {
      s_tabconv_options options;
      options.warn = warn;
      options.chunk_bytes = 0;
      const std::string expected = convert_failing(dir, text, fail_at, options);
      // Without this check, a failure that went unnoticed in both modes would still compare as
      // equal.
      EXPECT_NE(expected.find("Cannot read input file in"), std::string::npos) << fail_at;
      for (const std::size_t chunk_bytes : chunk_sizes) {
        SCOPED_TRACE("failing at " + std::to_string(fail_at) + ", chunks of " +
                     std::to_string(chunk_bytes) + (warn ? ", -warn" : ""));
        options.chunk_bytes = chunk_bytes;
        EXPECT_EQ(convert_failing(dir, text, fail_at, options), expected);
      }
    }
  }
}
