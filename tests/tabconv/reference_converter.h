// The converter as it was, for the tests to compare with.
#ifndef TABTOOLS_TESTS_TABCONV_REFERENCE_CONVERTER_H_
#define TABTOOLS_TESTS_TABCONV_REFERENCE_CONVERTER_H_

#include <cstdint>
#include <cstdio>

namespace reference {

// As ::run_conversion, with the results the converter had before NUL bytes
// became an error (a NUL byte then ended the text of its line).
int run_conversion(const char* input_path, const char* output_path, bool debug,
                   std::FILE* console = stdout);
int convert_stream(std::FILE* input, const char* input_name, const char* output_path,
                   bool debug, std::FILE* console = stdout);
int tabconv_main(int argcount, char** argtable, std::FILE* console = stdout);
std::int32_t text_to_long(const char* str);
double text_to_double(const char* str);
float text_to_float(const char* str);

}  // namespace reference

#endif  // TABTOOLS_TESTS_TABCONV_REFERENCE_CONVERTER_H_
