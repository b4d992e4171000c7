// Messages of the data section, kept to a readable number.
#ifndef TABTOOLS_TABCONV_CAPPED_MESSAGES_H_
#define TABTOOLS_TABCONV_CAPPED_MESSAGES_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Collects message lines: the first `cap` are kept in order, the others only
// counted, so that a table of a million bad lines does not flood the
// console.
class CappedMessages {
 public:
  static constexpr std::uint64_t cap = 100;

  // rest_format prints the number of lines not kept (one %PRIu64).
  explicit CappedMessages(const char* rest_format) : p_rest_format(rest_format) {}

  [[gnu::format(printf, 2, 3)]] void add(const char* format, ...);
  std::uint64_t count() const { return p_count; }
  // Adds the first count of later's lines after these, as if each had been
  // added here, and clears later.
  void take(CappedMessages* later, std::uint64_t count);
  void clear();

  // The kept lines, then one line with the count of the others, if any.
  void print(std::FILE* console) const;

 private:
  const char* p_rest_format;
  std::string p_text;
  std::vector<std::size_t> p_ends;  // where each kept line ends in p_text
  std::uint64_t p_count = 0;
};

#endif  // TABTOOLS_TABCONV_CAPPED_MESSAGES_H_
