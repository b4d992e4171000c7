// The converter's options after the two file names.
#include "tabconv/command_options.h"

#include <cctype>
#include <cstring>

// Turns the arguments after the two file names into settings, going over them twice. The first
// pass only looks for near misses of the check options and refuses the command before a setting is
// changed. The second applies exact matches in order and reports the other words as ignored.
const char option_list[] =
    "\nOptions after the two file names:\n"
    "  -warn    show every warning (by default the first 20 are shown)\n"
    "  -nowarn  show no warning\n"
    "  -strict  any warning about a value or a line fails the run: nothing written\n";

namespace {

namespace msg {
constexpr char ignored[] = "tabconv: argument %s ignored\n";
constexpr char misspelt[] = "tabconv: %s: unknown option, did you mean -%s?\n";
}  // namespace msg

// The values index check_names, so both must keep the same order; check_none stays last because
// the loops use it as the number of names.
enum e_check { check_warn, check_nowarn, check_strict, check_none };
const char* const check_names[] = {"warn", "nowarn", "strict"};

// One or two dashes, then a check option's name exactly.
e_check check_option(const char* word) {
  // At most two dashes come off: "--warn" gives "warn", but "---warn" gives "-warn", which matches
  // no name and is left to misspelt_option.
  const char* name = word[0] == '-' ? word + (word[1] == '-' ? 2 : 1) : nullptr;
  if (name == nullptr) return check_none;
  for (int i = 0; i < check_none; ++i) {
    if (std::strcmp(name, check_names[i]) == 0) return static_cast<e_check>(i);
  }
  return check_none;
}

// Only a is lowered, so b must be lower case already. The last comparison needs both to end
// together: "warning" against "warn" fails there.
bool same_letters(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != *b) return false;
  }
  return *a == *b;
}

// A check option written in another case or with other dashes; check_none
// for any other word.
e_check misspelt_option(const char* word) {
  if (check_option(word) != check_none) return check_none;
  while (*word == '-') ++word;
  for (int i = 0; i < check_none; ++i) {
    if (same_letters(word, check_names[i])) return static_cast<e_check>(i);
  }
  return check_none;
}

void apply(e_check check, s_tabconv_options* options) {
  if (check == check_strict) {
    options->strict = true;
  } else {
    // Setting both fields lets the later of the two options undo the earlier one.
    options->warn = check == check_warn;
    options->nowarn = check == check_nowarn;
  }
}

}  // namespace

bool read_options(int argcount, char** argtable, s_tabconv_options* options) {
  for (int i = 3; i < argcount; ++i) {
    const e_check misspelt = misspelt_option(argtable[i]);
    if (misspelt != check_none) {
      std::fprintf(options->diagnostics, msg::misspelt, argtable[i], check_names[misspelt]);
      return false;
    }
  }
  // Check options leave this true, so "-warn -debug" turns debug on, while in "x -debug" both
  // words are reported as ignored.
  bool leading = true;
  for (int i = 3; i < argcount; ++i) {
    const char* word = argtable[i];
    const e_check check = check_option(word);
    if (check != check_none) {
      apply(check, options);
    } else if (leading && std::strcmp(word, "-debug") == 0) {
      options->debug = true;
    } else {
      leading = false;
      std::fprintf(options->diagnostics, msg::ignored, word);
    }
  }
  return true;
}
