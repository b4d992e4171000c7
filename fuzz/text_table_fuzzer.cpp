// Fuzz target: the converter on any bytes, with and without the debug
// echo, -warn and -strict; a table file it reports as written must load
// whole; the header reader and the one-pass name search on the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
  std::vector<byte> output;
  std::string console;
};

s_run convert(const std::string& input, const std::string& output,
              const s_tabconv_options& options) {
  MemoryStream console;
  std::remove(output.c_str());
  const int status = run_conversion(input.c_str(), output.c_str(), options, console.stream());
  require(status == 0 || status == 1, "exit status " + std::to_string(status));
  require(file_exists(output) == (status == 0), "output present after a failure, or missing");
  const std::vector<std::string> left = scratch_files();
  require(left.size() == 1u + (status == 0 ? 1u : 0u), "a temporary file was left behind");
  const std::string text = console.text();
  s_run run{status, {}, text};
  if (status == 0) {
    run.output = read_bytes(output);
    check_written(run.output, text, output);
  } else {
    require(!text.empty(), "a failed run printed nothing");
  }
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

// The warning lines of a -warn run; what is left must be the plain run's.
std::string without_warnings(const std::string& console) {
  static const char* const marks[] = {", field ", ": begins with // but", " fields: the last ",
                                      " more warnings\n", " records: an archive keys"};
  std::string kept;
  std::size_t start = 0;
  while (start < console.size()) {
    std::size_t end = console.find('\n', start);
    end = end == std::string::npos ? console.size() : end + 1;
    const std::string line = console.substr(start, end - start);
    bool warning = false;
    for (const char* mark : marks) warning = warning || line.find(mark) != std::string::npos;
    if (!warning) kept += line;
    start = end;
  }
  return kept;
}

void check_options(const std::string& input, const std::string& output, const s_run& plain) {
  s_tabconv_options options;
  options.warn = true;
  const s_run warned = convert(input, output, options);
  require(warned.status == plain.status, "-warn changes the exit status");
  require(warned.output == plain.output, "-warn changes the table file");
  require(without_warnings(warned.console) == plain.console, "-warn changes the other lines");
  options.strict = true;
  const s_run strict = convert(input, output, options);
  const bool warnings = warned.console.size() != plain.console.size();
  require(strict.status == (plain.status == 0 && !warnings ? 0 : 1),
          "-strict fails without warnings or passes with them");
  if (strict.status == 0) require(strict.output == plain.output, "-strict changes the table file");
}

// The header passes on the same bytes; when they succeed, the one-pass
// search agrees with the substring rule on every later line and its ends.
void check_constants(const std::uint8_t* data, std::size_t size) {
  std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (stream == nullptr) return;
  MemoryStream console;
  LineReader lines(stream);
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
  std::fclose(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = scratch_path("input.txt");
  const std::string output = scratch_path("output.dbt");
  write_bytes(input, data, size);
  s_tabconv_options options;
  const s_run plain = convert(input, output, options);
  options.debug = true;
  const s_run echoed = convert(input, output, options);
  require(plain.status == echoed.status, "the debug echo changes the exit status");
  require(plain.output == echoed.output, "the debug echo changes the table file");
  check_options(input, output, plain);
  std::remove(output.c_str());
  std::remove(input.c_str());
  check_numbers(data, size);
  check_constants(data, size);
  return 0;
}
