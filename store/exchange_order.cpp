// The exchange sort's arrangement, class by class of equal values, with
// counts over slot numbers instead of the sort's n^2 / 2 comparisons.
#include "store/exchange_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace {

using bits_t = std::uint64_t;
constexpr dword word_bits = 64;

constexpr bits_t ones_in_bytes = 0x0101010101010101u;
constexpr bits_t top_of_bytes = 0x8080808080808080u;

// The number of set bits of each byte of x, in that byte.
bits_t bits_per_byte(bits_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  return (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
}

dword count_bits(bits_t x) { return static_cast<dword>((bits_per_byte(x) * ones_in_bytes) >> 56); }

// For each byte value and each rank 1 to 8, the position of that set bit.
struct s_byte_select {
  byte at[256][8];
};

constexpr s_byte_select make_byte_select() {
  s_byte_select table{};
  for (int value = 0; value < 256; ++value) {
    int rank = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if ((value >> bit & 1) != 0) table.at[value][rank++] = static_cast<byte>(bit);
    }
  }
  return table;
}

constexpr s_byte_select byte_select = make_byte_select();

// The position of the rank-th set bit of x, counted from 1; x has as many.
// All bytes are compared with rank at once: no branch to guess.
dword select_bit(bits_t x, dword rank) {
  // Byte i of running: the set bits of bytes 0 to i (64 at most).
  const bits_t running = bits_per_byte(x) * ones_in_bytes;
  // A byte's top bit stays set where running reaches rank.
  const bits_t reached = ((running | top_of_bytes) - rank * ones_in_bytes) & top_of_bytes;
  const dword byte_index = static_cast<dword>((((~reached & top_of_bytes) >> 7) * ones_in_bytes) >> 56);
  const dword before = static_cast<dword>((running << 8) >> (8 * byte_index) & 0xFFu);
  const dword in_byte = static_cast<dword>(x >> (8 * byte_index) & 0xFFu);
  return 8 * byte_index + byte_select.at[in_byte][rank - before - 1];
}

// Which of the slot numbers 0 .. size - 1 are marked: one bit a slot, and a
// Fenwick tree counting the marks of each 64-slot word, small enough to stay
// in the nearest cache while every class asks it a dozen questions.
class SlotCounter {
 public:
  // Room for up to capacity slots; false when memory runs out.
  bool reserve(dword capacity) {
    p_nb_word = capacity / word_bits + 1;
    p_top = 1;
    while (p_top < p_nb_word) p_top *= 2;
    p_words.reset(new (std::nothrow) bits_t[p_nb_word]);
    p_tree.reset(new (std::nothrow) dword[std::size_t{p_top} + 1]);
    return p_words != nullptr && p_tree != nullptr;
  }
  // The first count slots marked, the others not.
  void fill(dword count) {
    for (dword w = 0; w < p_nb_word; ++w) {
      const dword start = w * word_bits;
      const dword ones = count <= start ? 0 : std::min(word_bits, count - start);
      p_words[w] = ones == word_bits ? ~bits_t{0} : (bits_t{1} << ones) - 1;
    }
    std::fill(p_tree.get(), p_tree.get() + std::size_t{p_top} + 1, 0u);
    for (dword w = 0; w < p_nb_word; ++w) p_tree[w + 1] = count_bits(p_words[w]);
    // Each node adds itself into its parent: the tree built in one pass.
    for (dword x = 1; x <= p_top; ++x) {
      const dword parent = x + (x & (0u - x));
      if (parent <= p_top) p_tree[parent] += p_tree[x];
    }
  }
  void mark(dword slot) {
    p_words[slot / word_bits] |= bits_t{1} << (slot % word_bits);
    add(slot / word_bits, 1u);
  }
  void unmark(dword slot) {
    p_words[slot / word_bits] &= ~(bits_t{1} << (slot % word_bits));
    add(slot / word_bits, 0u - 1u);
  }
  // Marked slots below end.
  dword below(dword end) const {
    dword sum = 0;
    for (dword x = end / word_bits; x > 0; x &= x - 1) sum += p_tree[x];
    const dword rest = end % word_bits;
    return rest == 0 ? sum : sum + count_bits(p_words[end / word_bits] & ((bits_t{1} << rest) - 1));
  }
  // Marked slots in [first, end), word by word: cheap for short ranges.
  dword marked_in(dword first, dword end) const {
    if (end <= first) return 0;
    dword sum = 0;
    for (dword word = first / word_bits; word * word_bits < end; ++word) {
      bits_t bits = p_words[word];
      if (word == first / word_bits) bits &= ~bits_t{0} << (first % word_bits);
      if ((word + 1) * word_bits > end) bits &= (bits_t{1} << (end % word_bits)) - 1;
      sum += count_bits(bits);
    }
    return sum;
  }
  // The first marked slot at or after slot, which is the rank-th: a look at
  // the next words, which mostly holds it, before a search by rank.
  dword next_marked(dword slot, dword rank) const {
    dword word = slot / word_bits;
    bits_t bits = p_words[word] & (~bits_t{0} << (slot % word_bits));
    for (dword looked = 0; bits == 0 && looked < 2 && word + 1 < p_nb_word; ++looked) bits = p_words[++word];
    return bits != 0 ? word * word_bits + count_bits((bits & (0u - bits)) - 1) : select(rank);
  }
  // The rank-th smallest marked slot, counted from 1; rank must not exceed
  // the number of marked slots.
  dword select(dword rank) const {
    // The root (node p_top) counts every mark, never fewer than rank, so
    // the search starts below it and never leaves the tree.
    dword word = 0;
    for (dword step = p_top / 2; step > 0; step /= 2) {
      const dword count = p_tree[word + step];
      const bool further = count < rank;
      word += further ? step : 0;
      rank -= further ? count : 0;
    }
    return word * word_bits + select_bit(p_words[word], rank);
  }

 private:
  void add(dword word, dword delta) {
    for (dword x = word + 1; x <= p_top; x += x & (0u - x)) p_tree[x] += delta;
  }

  std::unique_ptr<bits_t[]> p_words;
  std::unique_ptr<dword[]> p_tree;
  dword p_nb_word = 0;
  dword p_top = 1;
};

// Classes up to this size resolve their queue by plain insertions.
constexpr dword small_class = 32;

// An entry of the class, by its index among the class's slots, and the slot
// where it stands when the passes before the class's first one begin to
// carry it along.
struct s_origin {
  dword slot;
  dword member;
  dword up_to;  // low slots at or before slot, or not_counted
};

constexpr dword not_counted = 0xFFFFFFFFu;

// What one class of equal values needs. Its members are the slots it
// starts in, ascending; "low" slots are those that start with a smaller
// value, and s counts them.
struct s_class_work {
  const SlotCounter* low;
  dword n;
  dword s;
  dword m;
  dword low_below_s;
  const dword* members;
  s_origin* origins;
  s_origin* spare;
  dword* inserted_at;
  dword* queue;
  dword* slots;
  dword* reached;
  dword* marks;
  SlotCounter* places;
};

// The k-th largest low slot: where the k-th pass that starts on a slot
// that is not low puts its low value from.
dword largest_low(const s_class_work& w, dword k) { return w.low->select(w.s - k + 1); }

// How many of the slots 0 .. p are not low.
dword high_up_to(const s_class_work& w, dword p) { return p + 1 - w.low->below(p + 1); }

// Fills the origins, slots descending, and returns the number of the first
// pass that moves a member, or 0 when no pass before the class's own does;
// sets *first_low to the low slot that pass takes its value from when it
// is known already (else to not_counted).
// Members below s are carried to low slots that fall as the members rise;
// those at or after s stay where they are, rising: two runs to merge.
dword collect_origins(const s_class_work& w, dword* first_low) {
  const dword t = w.s - w.low_below_s;
  dword carried = 0;
  while (carried < w.m && w.members[carried] < w.s) ++carried;
  s_origin* staying = w.spare + w.m;  // built from the back, descending
  for (dword e = carried; e < w.m; ++e) *--staying = {w.members[e], e, not_counted};
  dword first_move = 0;
  for (dword e = 0; e < carried; ++e) {
    const dword k = high_up_to(w, w.members[e]);
    // The (s - k + 1)-th low slot has that many low slots up to it.
    w.spare[e] = {largest_low(w, k), e, w.s - k + 1};
    if (e == 0) {
      first_move = k;
      *first_low = w.spare[0].slot;
    }
  }
  if (carried < w.m) {
    staying->up_to = w.low->below(w.members[w.m - 1] + 1);
    const dword k = 1 + w.s - staying->up_to;
    if (first_move == 0 || k < first_move) {
      first_move = k;
      *first_low = not_counted;  // not looked up yet
    }
  }
  std::merge(w.spare, w.spare + carried, staying, w.spare + w.m, w.origins,
             [](const s_origin& a, const s_origin& b) { return a.slot > b.slot; });
  return first_move != 0 && first_move <= t ? first_move : 0;
}

// Turns the insertions recorded in w.inserted_at (the i-th went to that
// index of a list of i members) into w.queue, starting at index front.
void resolve_queue(const s_class_work& w, dword front) {
  if (w.m <= small_class) {
    // Few members: the insertions done as they come, in a short array.
    for (dword i = 0; i < w.m; ++i) {
      const dword at = w.inserted_at[i];
      std::copy_backward(w.reached + at, w.reached + i, w.reached + i + 1);
      w.reached[at] = w.origins[i].member;
    }
    for (dword j = 0, from = front; j < w.m; ++j, from = from + 1 == w.m ? 0 : from + 1) {
      w.queue[j] = w.reached[from];
    }
    return;
  }
  // Each insertion took the (index + 1)-th place still free once the later
  // ones are in: resolved from the last one back.
  w.places->fill(w.m);
  for (dword i = w.m; i-- > 0;) {
    const dword place = w.places->select(w.inserted_at[i] + 1);
    w.places->unmark(place);
    w.queue[(place + w.m - front) % w.m] = w.origins[i].member;
  }
}

// Runs the members through the queue the passes form and leaves it in
// w.queue, front first; end is one past the highest slot the passes reach,
// the low slot where pass first_move takes its value from.
void form_queue(const s_class_work& w, dword end, dword first_move) {
  // Turns count the low slots between an origin and the one before it (or
  // end): one prefix count per origin, the one below the limit carried over.
  const dword below_end = w.s - first_move + 1;  // end - 1 is that low slot
  dword below_limit = below_end;
  dword front = 0;
  for (dword i = 0; i < w.m; ++i) {
    const s_origin origin = w.origins[i];
    const dword up_to_slot = origin.up_to != not_counted ? origin.up_to : w.low->below(origin.slot + 1);
    const dword turn = below_limit > up_to_slot ? below_limit - up_to_slot : 0;
    if (turn > 0 && i > 0) front = front + turn < i ? front + turn : (front + turn) % i;
    w.inserted_at[i] = front++;
    // Carried members start on low slots, the others on their own.
    const bool low_slot = w.members[origin.member] != origin.slot;
    below_limit = origin.slot < end ? up_to_slot - (low_slot ? 1 : 0) : below_end;
  }
  const dword last_turn = below_limit > w.low_below_s ? below_limit - w.low_below_s : 0;
  resolve_queue(w, (front + last_turn) % w.m);
}

// The m smallest of the origins' slots and the low slots from s to end - 1.
void gather_slots(const s_class_work& w, dword end) {
  dword a = w.m;  // origins, walked backwards for ascending slots
  dword rank = w.low_below_s + 1;
  dword low_slot = rank <= w.s ? w.low->select(rank) : w.n;
  for (dword taken = 0; taken < w.m;) {
    const dword from_origin = a > 0 ? w.origins[a - 1].slot : w.n;
    const dword from_low = low_slot < end ? low_slot : w.n;
    const dword next = std::min(from_origin, from_low);
    w.slots[taken++] = next;
    if (from_origin == next) --a;
    if (from_low == next) {
      ++rank;
      low_slot = rank <= w.s ? w.low->next_marked(low_slot + 1, rank) : w.n;
    }
  }
}

// Members that reached a slot of s .. s + m - 1 end there; the others, from
// the highest slot down, fill the rest of that range upwards.
void settle(const s_class_work& w, dword* destination) {
  const dword limit = w.s + w.m;
  std::fill(w.marks, w.marks + w.m, 0u);
  dword outside = 0;
  for (dword e = 0; e < w.m; ++e) {
    if (w.reached[e] < limit) {
      destination[w.members[e]] = w.reached[e];
      w.marks[w.reached[e] - w.s] = 1;
    } else {
      w.inserted_at[outside++] = e;
    }
  }
  std::sort(w.inserted_at, w.inserted_at + outside,
            [&w](dword a, dword b) { return w.reached[a] > w.reached[b]; });
  dword free_place = 0;
  for (dword i = 0; i < outside; ++i) {
    while (w.marks[free_place] != 0) ++free_place;
    destination[w.members[w.inserted_at[i]]] = w.s + free_place++;
  }
}

void place_class(const s_class_work& w, dword* destination) {
  if (w.m == 1) {
    destination[w.members[0]] = w.s;
    return;
  }
  dword first_low = not_counted;
  const dword first_move = collect_origins(w, &first_low);
  if (first_move == 0) {
    std::copy(w.members, w.members + w.m, w.reached);
  } else {
    const dword end = (first_low != not_counted ? first_low : largest_low(w, first_move)) + 1;
    form_queue(w, end, first_move);
    gather_slots(w, end);
    // The back of the queue takes the lowest slot, the front the highest.
    for (dword j = 0; j < w.m; ++j) w.reached[w.queue[j]] = w.slots[w.m - 1 - j];
  }
  settle(w, destination);
}

template <typename T>
std::unique_ptr<T[]> scratch(std::size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count + 1]);
}

// Sets order to the slots 0 .. n - 1 by ascending value, equal values by
// slot: a stable radix sort by bytes, skipping bytes all values share.
void order_by_value(const dword* values, dword n, dword* order, dword* spare) {
  for (dword i = 0; i < n; ++i) order[i] = i;
  for (int shift = 0; shift < 32; shift += 8) {
    std::size_t counts[257] = {};
    for (dword i = 0; i < n; ++i) ++counts[(values[i] >> shift & 0xFFu) + 1];
    if (n == 0 || counts[(values[0] >> shift & 0xFFu) + 1] == n) continue;
    for (int b = 0; b < 256; ++b) counts[b + 1] += counts[b];
    for (dword i = 0; i < n; ++i) spare[counts[values[order[i]] >> shift & 0xFFu]++] = order[i];
    std::copy(spare, spare + n, order);
  }
}

// One past the end of the ascending run that starts at slot first.
dword run_end(const dword* values, dword first, dword n) {
  dword end = first + 1;
  while (end < n && values[end - 1] <= values[end]) ++end;
  return end;
}

// Two ascending runs, [0, middle) and [middle, n), the shape a second load
// of an archive leaves: each class of equal values takes its slots by a
// closed form, in one walk over both runs and without working memory. Of
// the class's first-run members, the first a (one for each second-run
// value below the class, as far as they go) join its second-run members,
// reversed in front of them; that group turns right by rho, and its last
// t members lead.
void two_run_destinations(const dword* values, dword middle, dword n, dword* destination) {
  dword i = 0;
  dword j = middle;
  dword at = 0;  // the class's first slot: the values below it
  while (at < n) {
    const dword c = std::min(i < middle ? values[i] : values[j], j < n ? values[j] : values[i]);
    const dword below = j - middle;  // second-run values under c
    const dword i0 = i;
    while (i < middle && values[i] == c) ++i;
    const dword above = middle - i;  // first-run values over c
    const dword a = std::min(i - i0, below);
    for (dword k = i0 + a; k < i; ++k) destination[k] = at++;
    const dword j0 = j;
    while (j < n && values[j] == c) ++j;
    const dword size = a + (j - j0);
    if (size == 0) continue;
    const dword rho = std::min(below - a, above);
    const dword t = std::min(size, above - rho);
    // The group: the first a first-run members reversed, then the
    // second-run ones; turned right by rho.
    const dword turn = size - rho % size;
    auto member = [&](dword k) {
      k = k + turn < size ? k + turn : k + turn - size;
      return k < a ? i0 + a - 1 - k : j0 + (k - a);
    };
    for (dword u = 0; u < t; ++u) destination[member(size - 1 - u)] = at++;
    for (dword k = 0; k + t < size; ++k) destination[member(k)] = at++;
  }
}

// The size of the largest class of equal values; order is sorted.
dword largest_class(const dword* values, const dword* order, dword n) {
  dword largest = 0;
  for (dword first = 0, m = 0; first < n; first += m) {
    m = 1;
    while (first + m < n && values[order[first + m]] == values[order[first]]) ++m;
    largest = std::max(largest, m);
  }
  return largest;
}

}  // namespace

bool exchange_destinations(const dword* values, dword n, dword* destination) {
  const dword middle = n == 0 ? 0 : run_end(values, 0, n);
  if (middle >= n || run_end(values, middle, n) == n) {
    two_run_destinations(values, middle, n, destination);
    return true;
  }
  std::unique_ptr<dword[]> order = scratch<dword>(n);
  SlotCounter low;
  if (!order || !low.reserve(n)) return false;
  low.fill(0);
  // destination serves as the sort's spare room until the classes fill it.
  order_by_value(values, n, order.get(), destination);
  // Working room for one class at a time, as large as the largest.
  const dword m_max = largest_class(values, order.get(), n);
  std::unique_ptr<s_origin[]> origins = scratch<s_origin>(2 * std::size_t{m_max});
  std::unique_ptr<dword[]> work = scratch<dword>(5 * std::size_t{m_max});
  SlotCounter places;
  if (!origins || !work || !places.reserve(m_max)) return false;
  dword* w5 = work.get();
  dword low_below = 0;  // low slots below first, kept up class by class
  for (dword first = 0; first < n;) {
    dword m = 1;
    while (first + m < n && values[order[first + m]] == values[order[first]]) ++m;
    const s_class_work w{&low, n, first, m, low_below, order.get() + first, origins.get(),
                         origins.get() + m_max, w5, w5 + m_max, w5 + 2 * std::size_t{m_max},
                         w5 + 3 * std::size_t{m_max}, w5 + 4 * std::size_t{m_max}, &places};
    place_class(w, destination);
    low_below += low.marked_in(first, first + m);
    for (dword e = 0; e < m; ++e) {
      low.mark(order[first + e]);
      low_below += order[first + e] < first + m ? 1 : 0;
    }
    first += m;
  }
  return true;
}
