// Finding, in one pass over a text, the first constant whose name occurs in it.
#ifndef TABTOOLS_TEXTTABLE_CONSTANT_MATCHER_H_
#define TABTOOLS_TEXTTABLE_CONSTANT_MATCHER_H_

#include <cstdint>
#include <memory>

#include "texttable/schema.h"

// An automaton over all constant names of a schema: each state is the longest
// end of the text read so far that begins some name, and knows the smallest
// constant index among the names that end there. The smallest of those over
// the text is the constant of the substring rule, whatever the number of
// names. Its size depends on the names alone (at most 19,801 states).
class ConstantMatcher {
 public:
  ConstantMatcher() = default;
  ConstantMatcher(const ConstantMatcher&) = delete;
  ConstantMatcher& operator=(const ConstantMatcher&) = delete;

  // Builds the automaton for schema's constants. Returns false when memory
  // ran out; the matcher must not be used then.
  bool build(const s_schema& schema);

  // The index of the first constant in definition order whose name occurs
  // in [begin, end), or -1.
  int find(const char* begin, const char* end) const;

  // True when some name is made only of characters that a plain decimal
  // number consists of (white space, sign, digits, '.', 'e', 'E'): only then
  // can a name occur in such a text.
  bool numeric_names() const { return p_numeric_names; }

 private:
  static constexpr std::uint16_t no_constant = 0xFFFF;

  void add_names(const s_schema& schema);
  bool link_states();

  unsigned char p_class[256] = {};  // 0 for bytes in no name
  int p_nb_class = 0;
  int p_nb_state = 0;
  std::unique_ptr<std::uint16_t[]> p_next;      // p_nb_state x p_nb_class
  std::unique_ptr<std::uint16_t[]> p_constant;  // smallest index ending here
  bool p_numeric_names = false;
};

#endif  // TABTOOLS_TEXTTABLE_CONSTANT_MATCHER_H_
