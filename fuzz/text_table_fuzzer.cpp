// Fuzz target: the converter on any bytes, with and without the debug
// echo, with warnings capped, all shown or none, and -strict, in one chunk
// size chosen from the bytes; a table file it reports as written must load
// whole; -strict fails exactly when a warning is printed; the header reader
// and the one-pass name search on the same bytes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/little_endian.h"
#include "tests/support/store_checks.h"
#include "store/database.h"
#include "tabconv/tabconv.h"
#include "texttable/constant_matcher.h"
#include "texttable/header_reader.h"
#include "texttable/line_reader.h"
#include "texttable/value_encoding.h"

namespace {

// A written table file: a header naming a real table, whole records only,
// and the summary's byte count equal to the file's size.
void check_written(const std::vector<byte>& file, const std::string& console,
                   const std::string& path) {
  require(file.size() >= dbt_header_size, "the table file has no whole header");
  const word length = get_u16(file.data());
  require(length > 0 && file[2] != DBTag::free_table, "the header is not loadable");
  require((file.size() - dbt_header_size) % length == 0, "the table file ends inside a record");
  const std::string written = "=> " + std::to_string(file.size()) + " bytes written\n";
  require(console.size() >= written.size() &&
              console.compare(console.size() - written.size(), written.size(), written) == 0,
          "the summary does not end with the size written");
  Database db(256);
  require(db.load_dbt_file(path.c_str()) == e_file_result::ok, "the table file does not load whole");
  require(db.nb_entry() == (file.size() - dbt_header_size) / length, "wrong number of records");
}

struct s_run {
  int status;
  std::vector<byte> output;  // after a success
  std::string console;
  std::string diagnostics;
  // In memory, compared as written: the table file was the one expected.
  bool wrote_expected = false;
};

// The input text, read from memory under a name of its own: a file per
// run would cost more than most conversions, and a short name no
// allocation in the messages that carry it. One stream serves every run,
// each reading it again from its start, in a buffer of the process's own: a
// stream per run, with the buffer the C library gives it, costs more than
// small runs, and one without a buffer is read a byte at a time.
class InputText {
 public:
  InputText(const std::uint8_t* data, std::size_t size)
      : p_data(data),
        p_size(size),
        p_stream(fmemopen(size > 0 ? const_cast<std::uint8_t*>(data) : &p_none, size, "rb")) {
    static char buffer[1 << 16];
    require(p_stream != nullptr && std::setvbuf(p_stream, buffer, _IOFBF, sizeof buffer) == 0,
            "no memory stream for the input");
  }
  InputText(const InputText&) = delete;
  InputText& operator=(const InputText&) = delete;
  ~InputText() { std::fclose(p_stream); }

  const std::uint8_t* data() const { return p_data; }
  std::size_t size() const { return p_size; }
  const char* name() const { return "input.txt"; }
  std::FILE* from_start() const {
    std::rewind(p_stream);
    return p_stream;
  }

 private:
  const std::uint8_t* p_data;
  std::size_t p_size;
  std::uint8_t p_none = 0;
  std::FILE* p_stream;
};

// One conversion of the input through convert, which gets the input
// stream, the options with the diagnostics captured, and the console. The
// two streams serve every run: new ones, whose texts grow anew, would cost
// more than the copies.
template <typename t_convert>
s_run convert_with(const InputText& input, const s_tabconv_options& options, t_convert convert) {
  static MemoryStream console;
  static MemoryStream diagnostics;
  console.clear();
  diagnostics.clear();
  s_tabconv_options captured = options;
  captured.diagnostics = diagnostics.stream();
  const int status = convert(input.from_start(), captured, console.stream());
  if (status != 0 && status != 1) fuzz_fail("exit status " + std::to_string(status));
  s_run run{status, {}, console.text(), diagnostics.text()};
  if (status != 0) require(!run.console.empty(), "a failed run printed nothing");
  return run;
}

// Each conversion starts with no output file, and leaves none: the scratch
// folder then holds the output alone after a success and nothing after a
// failure.
s_run convert(const InputText& input, const std::string& output, const s_tabconv_options& options) {
  s_run run = convert_with(input, options, [&](std::FILE* stream, const s_tabconv_options& captured,
                                               std::FILE* console) {
    return convert_stream(stream, input.name(), output.c_str(), captured, console);
  });
  const std::vector<std::string> left = scratch_files();
  const std::string name = output.substr(output.rfind('/') + 1);
  const bool present = std::find(left.begin(), left.end(), name) != left.end();
  require(present == (run.status == 0), "output present after a failure, or missing");
  require(left.size() == (present ? 1u : 0u), "a temporary file was left behind");
  if (run.status == 0) {
    run.output = read_bytes(output);
    check_written(run.output, run.console, output);
    std::remove(output.c_str());
  }
  return run;
}

// A table file checked as it is written against the bytes of a run that
// went through the file checks: nothing is kept, and with no stream buffer
// each block goes straight to the comparison.
struct s_expected_output {
  const std::vector<byte>* bytes;
  std::size_t at;
  bool same;
};

ssize_t compare_written(void* cookie, const char* data, std::size_t size) {
  s_expected_output* expected = static_cast<s_expected_output*>(cookie);
  const std::vector<byte>& bytes = *expected->bytes;
  expected->same = expected->same && size <= bytes.size() - expected->at &&
                   std::memcmp(bytes.data() + expected->at, data, size) == 0;
  expected->at += expected->same ? size : 0;
  return static_cast<ssize_t>(size);
}

// The same run as convert, under the output's name, with the table file
// compared with expected instead of written and kept.
s_run convert_in_memory(const InputText& input, const std::string& output,
                        const s_tabconv_options& options, const std::vector<byte>& expected) {
  s_expected_output written{&expected, 0, true};
  std::FILE* memory = fopencookie(&written, "w", cookie_io_functions_t{nullptr, compare_written, nullptr, nullptr});
  require(memory != nullptr && std::setvbuf(memory, nullptr, _IONBF, 0) == 0,
          "no memory stream for the output");
  s_run run = convert_with(input, options, [&](std::FILE* stream, const s_tabconv_options& captured,
                                               std::FILE* console) {
    return convert_stream(stream, input.name(), memory, output.c_str(), captured, console);
  });
  run.wrote_expected = written.same && written.at == expected.size();
  return run;
}

// The number readers against the C library on the text up to its first
// zero byte.
void check_numbers(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* str = text.c_str();
  long wide = std::strtol(str, nullptr, 10);
  if (wide > INT32_MAX) wide = INT32_MAX;
  if (wide < INT32_MIN) wide = INT32_MIN;
  require(text_to_long(str) == wide, "text_to_long differs from strtol");
  char* expected_end = nullptr;
  const double expected = std::strtod(str, &expected_end);
  const double got = text_to_double(str);
  require(std::memcmp(&expected, &got, sizeof got) == 0 || (std::isnan(expected) && std::isnan(got)),
          "text_to_double differs from strtod");
  const char* stop = nullptr;
  bool plain = false;
  read_double(str, &stop, &plain);
  require(stop == expected_end, "read_double stops elsewhere than strtod");
  double quick = 0.0;
  const char* quick_end = read_short_double(str, &quick);
  if (quick_end != nullptr) {
    require(std::memcmp(&expected, &quick, sizeof quick) == 0, "read_short_double differs from strtod");
    require(quick_end == expected_end, "read_short_double stops elsewhere than strtod");
  }
}

// Calls visit on each line of text, its line feed included: views, since
// a run may print thousands of lines and copies, or a list of them, would
// cost more than the checks.
template <typename t_visit>
void each_line(std::string_view text, t_visit visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    visit(text.substr(start, end - start));
    start = end;
  }
}

// The bytes of text's first count lines.
std::size_t lines_length(std::string_view text, std::size_t count) {
  std::size_t length = 0;
  for (std::size_t line = 0; line < count && length < text.size(); ++line) {
    const std::size_t end = text.find('\n', length);
    length = end == std::string_view::npos ? text.size() : end + 1;
  }
  return length;
}

// Each warning line names the input first, with its line (and column), or
// after the program's name.
std::size_t count_warnings(const std::string& diagnostics, std::string_view input) {
  constexpr std::string_view program = "tabconv: ";
  std::size_t count = 0;
  each_line(diagnostics, [&](std::string_view line) {
    if (line.find(": warning: ") == std::string_view::npos) return;
    const bool named = line.substr(0, input.size()) == input && line.size() > input.size() + 1 &&
                       line[input.size()] == ':';
    const char after = named ? line[input.size() + 1] : '\0';
    const bool with_line = after >= '1' && after <= '9';
    const std::string_view rest = line.substr(std::min(line.size(), program.size()));
    const bool whole_table = line.substr(0, program.size()) == program &&
                             rest.substr(0, input.size()) == input &&
                             rest.substr(input.size(), 2) == ": ";
    if (!with_line && !whole_table) fuzz_fail("a warning line not in the editors' form: " + std::string(line));
    ++count;
  });
  return count;
}

// The capped run shows the first 20 lines of all, then counts the rest.
void check_capped(const s_run& capped, const s_run& all) {
  const std::string_view shown = capped.diagnostics;
  const std::string_view every = all.diagnostics;
  std::size_t nb_line = 0;
  each_line(every, [&](std::string_view) { ++nb_line; });
  if (nb_line <= 20) {
    require(shown == every, "fewer than 21 warnings, yet not all shown");
    return;
  }
  const std::size_t first = lines_length(every, 20);
  const std::string_view rest = shown.substr(std::min(first, shown.size()));
  const std::size_t rest_end = rest.find('\n');
  require(!rest.empty() && (rest_end == std::string_view::npos || rest_end + 1 == rest.size()),
          "more than 20 warnings, yet not 20 and a count shown");
  require(shown.substr(0, first) == every.substr(0, first), "not the first 20 warnings");
  constexpr std::string_view more = " more warnings";
  char counted[48] = " ";
  char* end = std::to_chars(counted + 1, counted + sizeof counted - more.size(), nb_line - 20).ptr;
  end = std::copy(more.begin(), more.end(), end);
  require(rest.find(std::string_view(counted, static_cast<std::size_t>(end - counted))) !=
              std::string_view::npos,
          "the rest is counted wrong");
}

void check_options(const InputText& input, const std::string& output, const s_run& plain,
                   const s_tabconv_options& chosen) {
  s_tabconv_options options;
  options.chunk_bytes = chosen.chunk_bytes;
  options.workers = chosen.workers;
  options.nowarn = true;
  const s_run quiet = convert_in_memory(input, output, options, plain.output);
  options.nowarn = false;
  options.warn = true;
  const s_run all = convert_in_memory(input, output, options, plain.output);
  for (const s_run* run : {&quiet, &all}) {
    require(run->status == plain.status, "showing warnings changes the exit status");
    require(run->status != 0 || run->wrote_expected, "showing warnings changes the table file");
    require(run->console == plain.console, "showing warnings changes the transcript");
  }
  require(quiet.diagnostics.find(": warning: ") == std::string::npos, "-nowarn shows a warning");
  const std::size_t warnings = count_warnings(all.diagnostics, input.name());
  check_capped(plain, all);
  options.warn = false;
  options.strict = true;
  // Only a table file refused for its warnings takes a way out of its own,
  // which the file checks then follow; a failed or a plain run took its way
  // through them already.
  const bool refused = plain.status == 0 && warnings > 0;
  const s_run strict = refused ? convert(input, output, options)
                               : convert_in_memory(input, output, options, plain.output);
  require(strict.status == (refused || plain.status != 0 ? 1 : 0),
          "-strict fails without warnings or passes with them");
  if (strict.status == 0) require(strict.wrote_expected, "-strict changes the table file");
}

// The header passes on the same bytes; when they succeed, the one-pass
// search agrees with the substring rule on every later line and its ends.
void check_constants(const InputText& input) {
  static MemoryStream console;
  console.clear();
  LineReader lines(input.from_start());
  s_schema schema;
  if (read_header(&lines, &schema, false, console.stream()) == e_header_result::ok) {
    ConstantMatcher matcher;
    require(matcher.build(schema), "the matcher could not be built");
    for (int count = 0; count < 64 && lines.next(); ++count) {
      const char* text = lines.line();
      for (std::size_t from = 0; from <= lines.length(); from += 1 + lines.length() / 4) {
        const s_constr* expected = find_constant(schema, text + from);
        const int got = matcher.find(text + from, text + lines.length());
        require(got == (expected == nullptr ? -1 : static_cast<int>(expected - schema.constr)),
                "the one-pass search differs from the substring rule");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InputText input(data, size);
  static const std::string output = scratch_path("output.dbt");
  // One chunk size and thread count per input, from its bytes, so that an
  // execution stays cheap: line by line, tiny chunks that cut most lines,
  // or the default; the chunks mostly on the calling thread, since each
  // run starts its workers anew.
  std::size_t sum = size;
  for (std::size_t i = 0; i < size; ++i) sum = sum * 31 + data[i];
  const std::size_t sizes[] = {0, 1, 7, 64, 4096, s_tabconv_options{}.chunk_bytes};
  s_tabconv_options options;
  options.chunk_bytes = sizes[sum % 6];
  options.workers = (sum / 6) % 8 == 0 ? 1 : 0;
  const s_run plain = convert(input, output, options);
  options.debug = true;
  // The echo changes what is read and printed, not how the file is written.
  const s_run echoed = convert_in_memory(input, output, options, plain.output);
  require(plain.status == echoed.status, "the debug echo changes the exit status");
  require(plain.status != 0 || echoed.wrote_expected, "the debug echo changes the table file");
  require(plain.diagnostics == echoed.diagnostics, "the debug echo changes the warnings");
  check_options(input, output, plain, options);
  check_numbers(data, size);
  check_constants(input);
  return 0;
}
