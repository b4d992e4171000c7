// Where the store's exchange sort puts every value of a list, equal values
// included, computed in O(n log n); in O(n) for two ascending runs.
#ifndef TABTOOLS_STORE_EXCHANGE_ORDER_H_
#define TABTOOLS_STORE_EXCHANGE_ORDER_H_

#include <cstddef>
#include <cstdlib>

#include "store/large_memory.h"
#include "store/types.h"

// The exchange sort: for i ascending, for j descending from n - 1 down to
// i + 1, exchange the values at j and i when j's is strictly below i's.
// Sets origin[x] to the slot whose value ends in slot x. Returns false,
// origin unspecified, when the working memory cannot be obtained (10 bytes
// per value, up to 8 more for the values that share their highest 11-bit
// digit of the sort, 8 per 2^16 values, about 24 bytes per member of the
// largest class of equal values and, for lists of few classes, an eighth
// of a byte per value), or for more than 2^31 values. Lists of
// at most two ascending runs need none.
//
// Several ways of counting lead to that one arrangement; ways picks them,
// for the tests to take each, and by default each list and class takes
// the fastest.
struct s_exchange_ways {
  // How each member's rank among the smaller values is counted: 1 to 16,
  // within blocks of 2^rank_block_bits slots and then across blocks; 0, by
  // a sweep over all slots for each class; -1, sweeps for lists of few
  // classes, else blocks of 2^16.
  int rank_block_bits;
  // A class's queue is replayed in a ring while that costs at most this
  // many moves per member, else resolved through a tree of free places.
  dword ring_moves;
  // Classes of two and three members take the same steps unrolled; false,
  // the steps of any class.
  bool unrolled = true;
};
constexpr s_exchange_ways exchange_ways_fastest = {-1, 256, true};
//
// Room, when given, is exchange_room(n) bytes on an 8-byte boundary that
// the call may use and leaves undefined: the working memory that grows
// with n (10 bytes a value), which the call otherwise takes for itself.
bool exchange_origins(const dword* values, dword n, dword* origin, const s_exchange_ways& ways = exchange_ways_fastest,
                      void* room = nullptr);
std::size_t exchange_room(dword n);

// The same origins written over the values themselves, for a caller that
// keeps no other copy: origin[x] takes the place of values[x]. Room
// (exchange_room(n) bytes on an 8-byte boundary) is required, and is left
// holding the n values in ascending order, one dword each, from its start.
// False, values and room unspecified, when the working memory cannot be
// obtained or for more than 2^31 values.
bool exchange_origins_in_place(dword* values, dword n, void* room,
                               const s_exchange_ways& ways = exchange_ways_fastest);

// Working memory of the arrangement: size items, not set, in huge pages
// where the system offers them, since a large list is read and written
// in random order and ordinary pages would miss the page tables at almost
// every step. Empty when the memory cannot be had.
template <typename Item>
class OrderArray {
 public:
  OrderArray() = default;
  explicit OrderArray(std::size_t size) { reset(size); }
  ~OrderArray() { release(); }
  OrderArray(const OrderArray&) = delete;
  OrderArray& operator=(const OrderArray&) = delete;

  explicit operator bool() const { return p_items != nullptr; }
  Item* get() const { return p_items; }
  Item& operator[](std::size_t i) const { return p_items[i]; }
  // size items in place of the present ones.
  void reset(std::size_t size) {
    release();
    std::size_t bytes = sizeof(Item) * size;
    p_items = static_cast<Item*>(allocate_large(&bytes));
    if (p_items != nullptr) p_bytes = bytes;
  }
  // Gives the memory back early.
  void release() {
    if (p_items != nullptr) release_large(p_items, p_bytes);
    p_items = nullptr;
    p_bytes = 0;
  }

 private:
  Item* p_items = nullptr;
  std::size_t p_bytes = 0;  // as allocate_large told it
};

#endif  // TABTOOLS_STORE_EXCHANGE_ORDER_H_
