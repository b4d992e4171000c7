// Fuzz target: the converter on any bytes, with and without the debug
// echo; a table file it reports as written must load whole.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "fuzz/fuzz_support.h"
#include "store/database.h"
#include "tabconv/tabconv.h"

namespace {

struct s_run {
  int status;
  std::vector<byte> output;
};

// The console text of a run, kept in memory.
class Console {
 public:
  Console() : p_stream(open_memstream(&p_text, &p_size)) { require(p_stream != nullptr, "no console"); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console() {
    if (p_stream != nullptr) std::fclose(p_stream);
    std::free(p_text);
  }
  std::FILE* stream() { return p_stream; }
  std::string text() {
    std::fflush(p_stream);
    return std::string(p_text, p_size);
  }

 private:
  char* p_text = nullptr;
  std::size_t p_size = 0;
  std::FILE* p_stream;
};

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

s_run convert(const std::string& input, const std::string& output, bool debug) {
  Console console;
  std::remove(output.c_str());
  const int status = run_conversion(input.c_str(), output.c_str(), debug, console.stream());
  require(status == 0 || status == 1, "exit status " + std::to_string(status));
  require(file_exists(output) == (status == 0), "output present after a failure, or missing");
  const std::vector<std::string> left = scratch_files();
  require(left.size() == 1u + (status == 0 ? 1u : 0u), "a temporary file was left behind");
  const std::string text = console.text();
  s_run run{status, {}};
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
  const double expected = std::strtod(str, nullptr);
  const double got = text_to_double(str);
  require(std::memcmp(&expected, &got, sizeof got) == 0 || (std::isnan(expected) && std::isnan(got)),
          "text_to_double differs from strtod");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = scratch_path("input.txt");
  const std::string output = scratch_path("output.dbt");
  write_bytes(input, data, size);
  const s_run plain = convert(input, output, false);
  const s_run echoed = convert(input, output, true);
  require(plain.status == echoed.status, "the debug echo changes the exit status");
  require(plain.output == echoed.output, "the debug echo changes the table file");
  std::remove(output.c_str());
  std::remove(input.c_str());
  check_numbers(data, size);
  return 0;
}
