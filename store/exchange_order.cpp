// The exchange sort's arrangement, class by class of equal values, with
// counts over slot numbers instead of the sort's n^2 / 2 comparisons.
#include "store/exchange_order.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace {

// Which of the slot numbers 0 .. size - 1 are marked (a Fenwick tree over
// storage of size + 1 counters the caller owns).
class SlotCounter {
 public:
  SlotCounter(dword* tree, dword size) : p_tree(tree), p_size(size) {
    while (p_top * 2 <= size) p_top *= 2;
  }
  void clear() { std::fill(p_tree, p_tree + std::size_t{p_size} + 1, 0u); }
  // Every slot marked.
  void fill() {
    p_tree[0] = 0;
    for (dword x = 1; x <= p_size; ++x) p_tree[x] = x & (0u - x);
  }
  void mark(dword slot) { add(slot, 1u); }
  void unmark(dword slot) { add(slot, 0u - 1u); }
  // Marked slots below end.
  dword below(dword end) const {
    dword sum = 0;
    for (dword x = end; x > 0; x &= x - 1) sum += p_tree[x];
    return sum;
  }
  // Marked slots in [first, end).
  dword between(dword first, dword end) const { return end > first ? below(end) - below(first) : 0; }
  // The rank-th smallest marked slot, counted from 1; rank must not exceed
  // the number of marked slots.
  dword select(dword rank) const {
    dword at = 0;
    for (dword step = p_top; step > 0; step /= 2) {
      if (at + step <= p_size && p_tree[at + step] < rank) {
        at += step;
        rank -= p_tree[at];
      }
    }
    return at;
  }

 private:
  void add(dword slot, dword delta) {
    for (dword x = slot + 1; x <= p_size; x += x & (0u - x)) p_tree[x] += delta;
  }

  dword* p_tree;
  dword p_size;
  dword p_top = 1;
};

// An entry of the class, by its index among the class's slots, and the slot
// where it stands when the passes before the class's first one begin to
// carry it along.
struct s_origin {
  dword slot;
  dword member;
};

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
  dword* tree;
};

// The k-th largest low slot: where the k-th pass that starts on a slot
// that is not low puts its low value from.
dword largest_low(const s_class_work& w, dword k) { return w.low->select(w.s - k + 1); }

// How many of the slots 0 .. p are not low.
dword high_up_to(const s_class_work& w, dword p) { return p + 1 - w.low->below(p + 1); }

// Fills the origins, slots descending, and returns the number of the first
// pass that moves a member, or 0 when no pass before the class's own does.
// Members below s are carried to low slots that fall as the members rise;
// those at or after s stay where they are, rising: two runs to merge.
dword collect_origins(const s_class_work& w) {
  const dword t = w.s - w.low_below_s;
  dword carried = 0;
  while (carried < w.m && w.members[carried] < w.s) ++carried;
  s_origin* staying = w.spare + w.m;  // built from the back, descending
  for (dword e = carried; e < w.m; ++e) *--staying = {w.members[e], e};
  for (dword e = 0; e < carried; ++e) {
    w.spare[e] = {largest_low(w, high_up_to(w, w.members[e])), e};
  }
  dword first_move = carried > 0 ? high_up_to(w, w.members[0]) : 0;
  if (carried < w.m) {
    const dword k = 1 + w.s - w.low->below(w.members[w.m - 1] + 1);
    if (first_move == 0 || k < first_move) first_move = k;
  }
  std::merge(w.spare, w.spare + carried, staying, w.spare + w.m, w.origins,
             [](const s_origin& a, const s_origin& b) { return a.slot > b.slot; });
  return first_move != 0 && first_move <= t ? first_move : 0;
}

// Runs the members through the queue the passes form and leaves it in
// w.queue, front first; end is one past the highest slot the passes reach.
void form_queue(const s_class_work& w, dword end) {
  dword front = 0;
  dword previous = w.n;
  for (dword i = 0; i < w.m; ++i) {
    const dword slot = w.origins[i].slot;
    const dword turn = w.low->between(slot + 1, std::min(previous, end));
    if (turn > 0 && i > 0) front = (front + turn) % i;
    w.inserted_at[i] = front++;
    previous = slot;
  }
  front = (front + w.low->between(w.s, std::min(previous, end))) % w.m;
  // Each insertion took the (index + 1)-th place still free once the later
  // ones are in: resolved from the last one back.
  SlotCounter places(w.tree, w.m);
  places.fill();
  for (dword i = w.m; i-- > 0;) {
    const dword place = places.select(w.inserted_at[i] + 1);
    places.unmark(place);
    w.queue[(place + w.m - front) % w.m] = w.origins[i].member;
  }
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
      low_slot = rank <= w.s ? w.low->select(rank) : w.n;
    }
  }
}

// Members that reached a slot of s .. s + m - 1 end there; the others, from
// the highest slot down, fill the rest of that range upwards.
void settle(const s_class_work& w, dword* destination) {
  const dword limit = w.s + w.m;
  std::fill(w.tree, w.tree + w.m, 0u);
  dword outside = 0;
  for (dword e = 0; e < w.m; ++e) {
    if (w.reached[e] < limit) {
      destination[w.members[e]] = w.reached[e];
      w.tree[w.reached[e] - w.s] = 1;
    } else {
      w.inserted_at[outside++] = e;
    }
  }
  std::sort(w.inserted_at, w.inserted_at + outside,
            [&w](dword a, dword b) { return w.reached[a] > w.reached[b]; });
  dword free_place = 0;
  for (dword i = 0; i < outside; ++i) {
    while (w.tree[free_place] != 0) ++free_place;
    destination[w.members[w.inserted_at[i]]] = w.s + free_place++;
  }
}

void place_class(const s_class_work& w, dword* destination) {
  if (w.m == 1) {
    destination[w.members[0]] = w.s;
    return;
  }
  const dword first_move = collect_origins(w);
  if (first_move == 0) {
    std::copy(w.members, w.members + w.m, w.reached);
  } else {
    const dword end = largest_low(w, first_move) + 1;
    form_queue(w, end);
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
  std::unique_ptr<dword[]> order = scratch<dword>(n);
  std::unique_ptr<dword[]> low_tree = scratch<dword>(n);
  if (!order || !low_tree) return false;
  // destination serves as the sort's spare room until the classes fill it.
  order_by_value(values, n, order.get(), destination);
  // Working room for one class at a time, as large as the largest.
  const std::size_t m_max = largest_class(values, order.get(), n);
  std::unique_ptr<s_origin[]> origins = scratch<s_origin>(2 * m_max);
  std::unique_ptr<dword[]> work = scratch<dword>(5 * m_max);
  if (!origins || !work) return false;
  SlotCounter low(low_tree.get(), n);
  low.clear();
  dword* w5 = work.get();
  for (dword first = 0; first < n;) {
    dword m = 1;
    while (first + m < n && values[order[first + m]] == values[order[first]]) ++m;
    const s_class_work w{&low, n, first, m, low.below(first), order.get() + first, origins.get(),
                         origins.get() + m_max, w5, w5 + m_max, w5 + 2 * m_max, w5 + 3 * m_max,
                         w5 + 4 * m_max};
    place_class(w, destination);
    for (dword e = 0; e < m; ++e) low.mark(order[first + e]);
    first += m;
  }
  return true;
}
