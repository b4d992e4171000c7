// Random text tables for the tests that compare two conversions: every
// field type, constants whose names overlap and look like numbers, odd
// values, very long texts, blank and short lines, CR LF ends, missing end
// lines and the header faults the passes name.
#ifndef TABTOOLS_TESTS_TABCONV_RANDOM_TABLES_H_
#define TABTOOLS_TESTS_TABCONV_RANDOM_TABLES_H_

#include <random>
#include <string>
#include <vector>

// The text table made from seed; the same seed gives the same table.
std::string random_table(unsigned seed);

// Number texts at the edges of the reading rules: out of range, signs and
// spaces, hexadecimal, inf and nan, digits followed by other text.
std::vector<std::string> odd_numbers();

// text with short data lines added at its end and, one time in three, a
// NUL byte anywhere from its end of strings on.
std::string with_nul_and_short_lines(std::mt19937* random, std::string text);

#endif  // TABTOOLS_TESTS_TABCONV_RANDOM_TABLES_H_
