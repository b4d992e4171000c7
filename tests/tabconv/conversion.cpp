// Test helpers that run the converter in process on text held in memory.
#include "conversion.h"

#include "tabconv/tabconv.h"

// Text is written to a directory's in.txt, the converter runs on it, and its status, console text
// and out.dbt come back in one struct. The convert_in overloads and convert_text all end in
// run_in, which fixes the two file names and collects the results. run_command bypasses that path
// and passes its words to tabconv_main.
s_conversion convert_in(const TempDir& dir, const std::string& text, bool debug) {
  s_tabconv_options options;
  options.debug = debug;
  return convert_in(dir, text, options);
}

// Does not write in.txt itself, so a callback that opens it relies on the caller having done so;
// diagnostics stays empty here.
s_conversion run_in(const TempDir& dir,
                    const std::function<int(const char*, const char*, std::FILE*)>& convert) {
  const std::string input = dir.path("in.txt");
  const std::string output = dir.path("out.dbt");
  Console console;
  s_conversion result{};
  result.status = convert(input.c_str(), output.c_str(), console.stream());
  result.console = console.text();
  result.output = read_text(output, &result.output_exists);
  return result;
}

s_conversion convert_in(const TempDir& dir, const std::string& text,
                        const s_tabconv_options& options) {
  write_text(dir.path("in.txt"), text);
  Console diagnostics;
  // The caller's options are const, so a copy takes the local diagnostics stream in place of the
  // one they carried.
  s_tabconv_options captured = options;
  captured.diagnostics = diagnostics.stream();
  s_conversion result =
      run_in(dir, [&captured](const char* input, const char* output, std::FILE* console) {
        return run_conversion(input, output, captured, console);
      });
  result.diagnostics = diagnostics.text();
  return result;
}

s_conversion convert_text(const std::string& text, bool debug) {
  TempDir dir;
  return convert_in(dir, text, debug);
}

s_command run_command(const std::vector<std::string>& words) {
  // argtable points into these copies, which must therefore outlive the call; the closing null
  // pointer is not counted in the argument count.
  std::vector<std::string> copies = words;
  std::vector<char*> argtable;
  for (std::string& word : copies) argtable.push_back(word.data());
  argtable.push_back(nullptr);
  Console console;
  Console diagnostics;
  const int status = tabconv_main(static_cast<int>(copies.size()), argtable.data(),
                                  console.stream(), diagnostics.stream());
  return {status, console.text(), diagnostics.text()};
}

std::string bytes(std::initializer_list<int> values) {
  std::string result;
  for (int value : values) result.push_back(static_cast<char>(value));
  return result;
}

const char usage_example[] =
    "BYTE;INT;WORD;TINY;STRING 20;FLOAT;\n"
    "TABLEID 4\n"
    "CONSTR=2\nHELLO=8\nANOTHERSTR=27\n"
    "<ENDSTRING>\n"
    "// comment variables ( 1 line only )\n"
    "   28; 1028;   132; -78;Data to convert     ;4.48;\n"
    "    7; 651;   5432;  54;No tabs in string   ;1.23;\n"
    "HELLO; 651; CONSTR; 128;Using constant str  ;2.26;\n"
    "<ENDDATA>\n";
