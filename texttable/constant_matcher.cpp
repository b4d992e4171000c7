// Finding, in one pass over a text, the first constant whose name occurs in it.
#include "texttable/constant_matcher.h"

#include <cstring>
#include <new>

namespace {

bool is_number_char(unsigned char c) {
  return std::strchr(" \t\n\v\f\r+-.0123456789eE", c) != nullptr && c != '\0';
}

bool is_numeric_name(const char* name) {
  for (; *name != '\0'; ++name) {
    if (!is_number_char(static_cast<unsigned char>(*name))) return false;
  }
  return true;
}

}  // namespace

bool ConstantMatcher::build(const s_schema& schema) {
  p_nb_state = 0;
  p_nb_class = 1;
  std::memset(p_class, 0, sizeof p_class);
  p_numeric_names = false;
  int nb_char = 0;
  for (int i = 0; i < schema.nb_string; ++i) {
    const char* name = schema.constr[i].str;
    if (is_numeric_name(name)) p_numeric_names = true;
    for (const char* c = name; *c != '\0'; ++c, ++nb_char) {
      unsigned char& cls = p_class[static_cast<unsigned char>(*c)];
      if (cls == 0) cls = static_cast<unsigned char>(p_nb_class++);
    }
  }
  if (schema.nb_string == 0) return true;
  const std::size_t states = static_cast<std::size_t>(nb_char) + 1;
  p_next.reset(new (std::nothrow) std::uint16_t[states * p_nb_class]());
  p_constant.reset(new (std::nothrow) std::uint16_t[states]);
  if (p_next == nullptr || p_constant == nullptr) {
    p_next.reset();
    p_constant.reset();
    return false;
  }
  add_names(schema);
  return link_states();
}

// The trie of the names; state 0 is the empty text, and a transition to 0
// means "not yet known" until link_states() fills it in.
void ConstantMatcher::add_names(const s_schema& schema) {
  p_nb_state = 1;
  p_constant[0] = no_constant;
  for (int i = 0; i < schema.nb_string; ++i) {
    std::size_t state = 0;
    for (const char* c = schema.constr[i].str; *c != '\0'; ++c) {
      std::uint16_t& next = p_next[state * p_nb_class + p_class[static_cast<unsigned char>(*c)]];
      if (next == 0) {
        p_constant[p_nb_state] = no_constant;
        next = static_cast<std::uint16_t>(p_nb_state++);
      }
      state = next;
    }
    if (p_constant[state] == no_constant) p_constant[state] = static_cast<std::uint16_t>(i);
  }
}

// Breadth first, so a state's fallback (its longest proper end that is a
// state) is complete before the state: a missing transition takes the
// fallback's, and the state inherits the smaller constant of its fallback.
bool ConstantMatcher::link_states() {
  std::unique_ptr<std::uint16_t[]> fallback(new (std::nothrow) std::uint16_t[p_nb_state]);
  std::unique_ptr<std::uint16_t[]> queue(new (std::nothrow) std::uint16_t[p_nb_state]);
  if (fallback == nullptr || queue == nullptr) {
    p_nb_state = 0;
    return false;
  }
  int head = 0;
  int tail = 0;
  for (int cls = 1; cls < p_nb_class; ++cls) {
    const std::uint16_t child = p_next[cls];
    if (child != 0) {
      fallback[child] = 0;
      queue[tail++] = child;
    }
  }
  while (head < tail) {
    const std::uint16_t state = queue[head++];
    const std::uint16_t back = fallback[state];
    if (p_constant[back] < p_constant[state]) p_constant[state] = p_constant[back];
    std::uint16_t* row = &p_next[static_cast<std::size_t>(state) * p_nb_class];
    const std::uint16_t* back_row = &p_next[static_cast<std::size_t>(back) * p_nb_class];
    for (int cls = 1; cls < p_nb_class; ++cls) {
      if (row[cls] == 0) {
        row[cls] = back_row[cls];
      } else {
        fallback[row[cls]] = back_row[cls];
        queue[tail++] = row[cls];
      }
    }
  }
  return true;
}

int ConstantMatcher::find(const char* begin, const char* end) const {
  if (p_nb_state == 0) return -1;
  std::size_t state = 0;
  std::uint16_t best = no_constant;
  for (const char* c = begin; c != end; ++c) {
    state = p_next[state * p_nb_class + p_class[static_cast<unsigned char>(*c)]];
    if (p_constant[state] < best) {
      best = p_constant[state];
      if (best == 0) break;
    }
  }
  return best == no_constant ? -1 : best;
}
