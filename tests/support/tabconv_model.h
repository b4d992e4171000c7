// A plain model of the converter's rules, against which the tests check the
// converter's table file, exit status and standard output. It shares no
// code with the converter: every line is split and every value read the
// long way, the standard library's own way. Slow on purpose, so that it is
// plainly right.
#ifndef TABTOOLS_TESTS_SUPPORT_TABCONV_MODEL_H_
#define TABTOOLS_TESTS_SUPPORT_TABCONV_MODEL_H_

#include <cstdint>
#include <string>

// What a conversion leaves: its status, what it prints on standard output
// and, after a complete run, the table file's bytes.
struct s_model_run {
  int status = 1;
  std::string console;
  bool output_exists = false;
  std::string output;
};

// The conversion of the text table text, named input_name in messages, into
// a new table file named output_name, with or without the debug echo and
// without -warn. Warnings go elsewhere and are not modelled.
s_model_run model_conversion(const std::string& text, const std::string& input_name,
                             const std::string& output_name, bool debug);

// A number as the standard strtol reads it in base 10, clamped to the signed
// 32-bit range as with a 32-bit long.
std::int32_t model_integer(const std::string& text);

// A number as the standard strtod reads it.
double model_real(const std::string& text);

#endif  // TABTOOLS_TESTS_SUPPORT_TABCONV_MODEL_H_
