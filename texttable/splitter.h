// Splitting a line into items, and the character tests of the text format.
#ifndef TABTOOLS_TEXTTABLE_SPLITTER_H_
#define TABTOOLS_TEXTTABLE_SPLITTER_H_

// A set of separator characters for Splitter. An item stops at a separator
// or at the terminating zero, which is no separator.
class Separators {
 public:
  constexpr explicit Separators(const char* chars) : p_separator(), p_stop() {
    p_stop[0] = true;
    for (; *chars != '\0'; ++chars) {
      p_separator[static_cast<unsigned char>(*chars)] = true;
      p_stop[static_cast<unsigned char>(*chars)] = true;
    }
  }
  constexpr bool separates(char c) const { return p_separator[static_cast<unsigned char>(c)]; }
  constexpr bool stops(char c) const { return p_stop[static_cast<unsigned char>(c)]; }

 private:
  bool p_separator[256];
  bool p_stop[256];
};

constexpr Separators field_separators("; ");
constexpr Separators tableid_separators(" ");
constexpr Separators name_separators("= ");
constexpr Separators text_separators(" \t\n");
constexpr Separators value_separators(";");
// White space as strtol and strtod skip it in the C locale.
constexpr Separators white_space(" \t\n\v\f\r");

// Walks a zero-terminated line item by item with the results of strtok: a
// run of separators counts as one, separators at the start are skipped, no
// item is empty, and each call may use other separators, continuing where
// the previous item ended. Items are cut in place.
class Splitter {
 public:
  explicit Splitter(char* line) : p_next(line) {}

  // Returns the next item, or nullptr when only separators are left.
  char* next(const Separators& separators) {
    char* start = p_next;
    while (separators.separates(*start)) ++start;
    if (*start == '\0') {
      p_next = start;
      return nullptr;
    }
    char* stop = start + 1;
    while (!separators.stops(*stop)) ++stop;
    p_next = stop;
    if (*stop != '\0') {
      *stop = '\0';
      ++p_next;
    }
    return start;
  }

 private:
  char* p_next;
};

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

inline const char* skip_spaces(const char* str) {
  while (*str == ' ') ++str;
  while (white_space.separates(*str)) ++str;
  return str;
}

inline bool is_blank(const char* line) { return *skip_spaces(line) == '\0'; }

// The item that a splitting leaves after the last separator of a line.
inline bool is_line_end(const char* item) { return item[0] == '\n' && item[1] == '\0'; }

#endif  // TABTOOLS_TEXTTABLE_SPLITTER_H_
