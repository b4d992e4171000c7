// Messages of the data section, kept to a readable number.
#ifndef TABTOOLS_TABCONV_CAPPED_MESSAGES_H_
#define TABTOOLS_TABCONV_CAPPED_MESSAGES_H_

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Where a text table's warnings go and how many are shown.
struct s_warning_setup {
  const char* file = "";           // the text table as named on the command line
  std::FILE* stream = stderr;      // one line each, in the form editors read
  bool check = true;               // look for them at all
  std::uint64_t shown = 20;        // the first ones printed; the rest counted
};

// Collects message lines: the first `kept` are kept in order, the others only
// counted, so that a table of a million bad lines does not flood the
// console.
class CappedMessages {
 public:
  static constexpr std::uint64_t cap = 100;
  static constexpr std::uint64_t all = UINT64_MAX;

  // rest_format prints the number of lines not kept (one %PRIu64); none
  // is needed for warnings().
  explicit CappedMessages(const char* rest_format = "", std::uint64_t kept = cap)
      : p_rest_format(rest_format), p_kept(kept) {}

  // Warnings instead: "FILE:LINE:COL: warning: TEXT" (no ":COL" for column
  // 0, "tabconv: FILE: warning: TEXT" for line 0), and for the rest one line
  // that counts them and names -warn. When setup shows them all, the lines
  // are printed as soon as a block of them is collected (live), so that
  // memory stays bounded; otherwise they wait for print().
  void warnings(const s_warning_setup& setup, bool live);

  [[gnu::format(printf, 2, 3)]] void add(const char* format, ...);
  [[gnu::format(printf, 4, 5)]] void warn(std::uint64_t line, std::size_t column,
                                          const char* format, ...);
  std::uint64_t count() const { return p_count; }
  // Whether the next line is kept; when not, count_one() counts it without
  // the cost of building its texts.
  bool wants() const { return p_count < p_kept; }
  void count_one() { ++p_count; }
  // Adds the first count of later's lines after these, as if each had been
  // added here, and clears later.
  void take(CappedMessages* later, std::uint64_t count);
  void clear();

  // The kept lines not printed yet, then one line with the count of the
  // others, if any.
  void print(std::FILE* console);

 private:
  void make_room();
  void append(const char* format, std::va_list args);
  void print_live();

  const char* p_rest_format;
  std::uint64_t p_kept;
  const s_warning_setup* p_setup = nullptr;
  std::string p_file_prefix;  // "FILE:"
  bool p_live = false;
  std::string p_text;
  std::vector<std::size_t> p_ends;  // where each kept line ends in p_text
  std::uint64_t p_count = 0;
  std::uint64_t p_printed = 0;  // lines printed live, no longer in p_text
};

#endif  // TABTOOLS_TABCONV_CAPPED_MESSAGES_H_
