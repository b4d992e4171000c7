// The exchange sort's arrangement of equal values: a radix sort by value,
// then class by class a queue of pushes and rotations counted by ranks.
#include "store/exchange_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

// METHOD NOTE
//
// What is computed. The exchange sort runs, for i ascending, a pass that
// walks j down from n - 1 to i + 1 and exchanges slots i and j when j's
// value is strictly below i's. Values that differ end in ascending order;
// which of the members of a class of equal values ends in which of the
// class's slots is what this file works out, without the sort's n^2 / 2
// comparisons. The result is origin[x]: the slot whose value ends in x.
//
// One class at a time. Let c be a class, s the number of values below c
// (so c ends in [s, s + m), m its members) and call "low" the slots that
// start with a value below c. Where c's members end depends only on which
// slots hold values below, equal to or above c, so think of all low values
// as one value B and all larger ones as U. Then:
//  - A pass that starts on a low slot moves nothing.
//  - The k-th pass that starts on a slot of [0, s) that is not low takes
//    the highest B left, which is h_k, the low slot of rank s - k + 1 (the
//    k-th largest): every earlier such pass took one larger. As k = p + 1
//    - rank(p) for that slot p (rank: low slots up to p), no select is
//    needed: h_k has rank R = s - p + rank(p).
//  - That pass carries a member starting on its slot to h_k. A pass that
//    starts on a U meets, from the end, the highest member above h_k
//    first (if any) and carries it down to h_k.
// Invariant: before each pass of [0, s), the members above the frontier
// (the next low slot to be taken) are a queue ordered by slot, the front
// the highest. Its changes are events and rotations:
//  - a member carried to h_k is pushed at the back (h_k is the lowest slot
//    above the new frontier): a "carried" event at a low slot of rank R;
//  - a member at or after s never moves before the frontier passes it, and
//    then it joins at the back: a "staying" event at its own slot;
//  - a pass from a U moves the front member to h_k, the new back: a
//    rotation by one. The passes between two events are the low slots
//    strictly between them: lo(upper event) - le(lower event), where a
//    carried event at rank R has lo = R - 1, le = R and a staying member
//    of rank r has lo = le = r. After the last event, lo(last) - A more,
//    A being the low slots of [0, s), which no pass takes.
// Events come highest slot first by merging the carried members in
// ascending slot order (R falls as the slot rises) with the staying ones
// in descending order: a low slot of rank R lies above a slot of rank r
// that is not low exactly when R > r.
// The queue is resolved from the record of where each push went (push i
// into a list of i members at index push_index[i], the front kept as an
// index): by direct insertion for small classes, by a replay in a ring
// while the turns are short, otherwise (the replay given up, and only then
// the pushes recorded) from the last push back, each one taking the
// (push_index + 1)-th place still free, found in a Fenwick tree over
// 64-place words of a bit set.
// The class's own passes, s .. s + m - 1: each move above put a member on
// a lower slot than the one it left, so the members now hold the m lowest
// of the staying slots and the low slots at or after s; inside [s, s + m)
// exactly the slots that are low or staying. Pass x keeps the member on x
// (the lowest left: the queue's back) or, on a U, takes the highest (the
// queue's front). A then grows by those kept and the carried members.
//
// Shortcuts. A list of at most two ascending runs (a sorted one, or a
// second load behind a first) takes a closed form in one walk, with no
// memory (two_run_origins). A class of one member ends in s. A class of
// two is the same steps unrolled: the second push always lands at index
// 0 of a one-member list, so the queue is [upper lower] when the final
// rotation is even and [lower upper] when it is odd. A class of three
// too: its events sorted by one number each (2R for a carried member, 2r
// + 1 for a staying one, ties of staying members broken by slot), the
// queue of two turned by the parity of the second turn, the last turn
// taken modulo three.
//
// In place. A caller that keeps no other copy of the values may have the
// origins written over them: the values of a class are read only by its
// own passes, each slot's just before its origin is written, and the
// classes come in ascending order of their slots. The sorted pairs then
// leave the values in ascending order in the room, which the store writes
// into its slots as the tags.
//
// Ranks. rank(p) counts the slots below p whose value is below p's. Taken
// in ascending order of value, and of slot within a class, a member of
// rank e in its class finds the e members before it among the slots below
// it; the count of slots taken before it and below it is its rank plus e.
// That count is found in memory that stays in cache: the slots are split
// into blocks of 2^16; a pass per block over its own slots in that order,
// with a bit set of the block, counts those within the block; counts per
// block, in groups of 8 at each level, add those of the blocks before as
// the classes are placed. Lists of at most 256 classes take sweeps
// instead: a bit set of the low slots with a count before each 64-slot
// word, brought up to date in one walk after each class.
//
// Cost. A radix sort of (key << 32 | slot) pairs, the key being the bits
// of the value that vary over the list, gives the classes with members in
// slot order. Each member costs a few lookups and vector adds for its
// rank. A class of m > 48 replays its queue in a ring, each turn moving
// the shorter way round as block copies, while that costs at most 256
// moves per member; past that it resolves the queue in O(m log m).
// O(n log n) in all.
//
// Example: 0 1 2 1 0 0 1 (slots 0 .. 6), class 1. s = 3; the low slots
// are 0, 4 and 5 (ranks 1, 2, 3); A = 1. Member 1 is below s: carried,
// rank(1) = 1, R = 3 - 1 + 1 = 3, the low slot 5 (lo 2, le 3). Members 3
// and 6 stay, ranks 1 and 3. Events, highest first: 6 (R = 3 is not above
// r = 3), the carried one (3 > 1), then 3. Queue: push 6: [6]; rotate
// 3 - 3 = 0, push 1: [6 1]; rotate 2 - 1 = 1: [1 6] (the 2 on slot 2
// takes slot 4 and moves 6 there), push 3: [1 6 3]; rotate 1 - A = 0.
// Passes 3, 4, 5: slot 3 stays, slots 4 and 5 are low: each takes the
// back: origin[3 .. 5] = 3 6 1, as the exchange sort leaves 0 0 0 1 1 1 2
// from slots 0 5 4 3 6 1 2.

namespace {

using pair_t = std::uint64_t;  // value << 32 | slot
constexpr dword max_exchange_values = 0x80000000u;
using bits_t = std::uint64_t;

// Set bits of x, without asking for an instruction the target may lack.
dword count_bits(bits_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<dword>((x * 0x0101010101010101u) >> 56);
}

dword slot_of(pair_t pair) { return static_cast<dword>(pair); }
dword value_of(pair_t pair) { return static_cast<dword>(pair >> 32); }

// ---- Keys: the values with the bits they all share taken out.

// A value's bits that vary over the list, packed together: the order of
// the values, since they agree on every bit left out, in fewer digits for
// the sort. Up to four runs of varying bits are packed; where there are
// more, the shortest gaps between them stay in, as zeros.
class KeyPacking {
 public:
  // For values that differ only in the bits of varying, and otherwise
  // agree with common.
  KeyPacking(dword varying, dword common) : p_common(common & ~varying) {
    dword start[32];
    dword end[32];
    int nb_run = 0;
    for (dword bit = 0; bit < 32; ++bit) {
      if ((varying >> bit & 1) == 0) continue;
      if (nb_run > 0 && end[nb_run - 1] == bit) {
        end[nb_run - 1] = bit + 1;
      } else {
        start[nb_run] = bit;
        end[nb_run++] = bit + 1;
      }
    }
    for (; nb_run > max_runs; --nb_run) {
      int closest = 1;  // the run whose gap below is the shortest joins the one below
      for (int r = 2; r < nb_run; ++r) {
        if (start[r] - end[r - 1] < start[closest] - end[closest - 1]) closest = r;
      }
      end[closest - 1] = end[closest];
      for (int r = closest; r + 1 < nb_run; ++r) {
        start[r] = start[r + 1];
        end[r] = end[r + 1];
      }
    }
    for (int r = 0; r < nb_run; ++r) {
      const dword width = end[r] - start[r];
      const dword run_bits = width == 32 ? ~dword{0} : (dword{1} << width) - 1;
      p_shift[r] = static_cast<int>(start[r] - p_bits);
      p_mask[r] = (varying >> start[r] & run_bits) << p_bits;
      p_bits += width;
    }
  }
  dword key(dword value) const {
    dword packed = 0;
    for (int r = 0; r < max_runs; ++r) packed |= value >> p_shift[r] & p_mask[r];
    return packed;
  }
  // The value whose key this is.
  dword value(dword key) const {
    dword value = p_common;
    for (int r = 0; r < max_runs; ++r) value |= (key & p_mask[r]) << p_shift[r];
    return value;
  }
  // The width of the keys.
  dword bits() const { return p_bits; }

 private:
  static constexpr int max_runs = 4;

  dword p_common;               // the bits every value shares
  dword p_mask[max_runs] = {};  // runs not used take nothing
  int p_shift[max_runs] = {};
  dword p_bits = 0;
};

// ---- The radix sort of the pairs.

constexpr int digit_bits = 11;
constexpr dword digit_values = dword{1} << digit_bits;
constexpr dword short_bucket = 48;

dword digit(dword value, int shift) { return value >> shift & (digit_values - 1); }

void insertion_sort(pair_t* first, pair_t* last) {
  for (pair_t* i = first + 1; i < last; ++i) {
    const pair_t held = *i;
    pair_t* j = i;
    for (; j > first && *(j - 1) > held; --j) *j = *(j - 1);
    *j = held;
  }
}

// Stable by value over the digits at shifts, from the lowest; bucket and
// spare hold size pairs. Digits the whole bucket shares are skipped.
void finish_bucket(pair_t* bucket, pair_t* spare, dword size, const int* shifts, int nb_shift) {
  if (size <= short_bucket) {
    insertion_sort(bucket, bucket + size);  // the pairs differ: any order by pair is stable
    return;
  }
  pair_t* from = bucket;
  pair_t* to = spare;
  for (int d = 0; d < nb_shift; ++d) {
    const int shift = 32 + shifts[d];
    dword counts[digit_values] = {};
    for (dword i = 0; i < size; ++i) ++counts[from[i] >> shift & (digit_values - 1)];
    if (counts[from[0] >> shift & (digit_values - 1)] == size) continue;
    dword sum = 0;
    for (dword& count : counts) {
      const dword here = count;
      count = sum;
      sum += here;
    }
    for (dword i = 0; i < size; ++i) to[counts[from[i] >> shift & (digit_values - 1)]++] = from[i];
    std::swap(from, to);
  }
  if (from != bucket) std::memcpy(bucket, from, sizeof(pair_t) * size);
}

// Sets pairs to (key of values[i] << 32 | i) in ascending order, so that
// each class of equal values comes out with its members in slot order.
// The first pass, on the highest digit of the keys, builds the pairs; each
// of its buckets is then finished in cache. False when memory is short.
bool sort_pairs(const dword* values, dword n, const KeyPacking& packing, pair_t* pairs) {
  int shifts[3];
  int nb_shift = 0;
  for (dword shift = 0; shift < packing.bits(); shift += digit_bits) shifts[nb_shift++] = static_cast<int>(shift);
  if (nb_shift == 0) {
    for (dword i = 0; i < n; ++i) pairs[i] = i;
    return true;
  }
  const int top = shifts[--nb_shift];
  std::unique_ptr<dword[]> starts(new (std::nothrow) dword[digit_values + 1]());
  if (!starts) return false;
  for (dword i = 0; i < n; ++i) ++starts[digit(packing.key(values[i]), top) + 1];
  dword largest = 0;
  for (dword b = 0; b < digit_values; ++b) {
    largest = std::max(largest, starts[b + 1]);
    starts[b + 1] += starts[b];
  }
  std::unique_ptr<dword[]> next(new (std::nothrow) dword[digit_values]);
  const OrderArray<pair_t> spare(nb_shift > 0 && largest > short_bucket ? largest : 1);
  if (!next || !spare) return false;
  std::copy(starts.get(), starts.get() + digit_values, next.get());
  for (dword i = 0; i < n; ++i) {
    const dword key = packing.key(values[i]);
    pairs[next[digit(key, top)]++] = pair_t{key} << 32 | i;
  }
  if (nb_shift == 0) return true;
  for (dword b = 0; b < digit_values; ++b) {
    const dword size = starts[b + 1] - starts[b];
    if (size > 1) finish_bucket(pairs + starts[b], spare.get(), size, shifts, nb_shift);
  }
  return true;
}

// ---- Ranks: for each member, the slots below it that hold smaller values.

constexpr int widest_block_bits = 16;
constexpr dword widest_block = dword{1} << widest_block_bits;

// Zeros, then as many ones: a mark adds the part that starts where its
// later counters do.
// A chunk of a block: 32 words of 64 slots, and a block 32 chunks.
constexpr dword chunk_words = 32;
struct s_steps {
  word at[2 * chunk_words];
};
constexpr s_steps make_steps() {
  s_steps table{};
  for (dword k = chunk_words; k < 2 * chunk_words; ++k) table.at[k] = 1;
  return table;
}
constexpr s_steps block_steps = make_steps();

// The slots of one block, marked as their values come in ascending order:
// one bit a slot, the marks before each word counted within its chunk of
// 32 words and the marks before each chunk within the block. A rank is
// three lookups; a mark adds to at most 31 + 31 short counters, side by
// side (loops of 32, which the compiler turns into a few vector adds).
// Ten kilobytes in all: the whole block stays in the first-level cache
// while its slots are counted.
class BlockSlots {
 public:
  // All slots of a block of nb_slot unmarked.
  void clear(dword nb_slot) {
    const dword nb_word = (nb_slot + word_bits - 1) / word_bits;
    std::memset(p_words, 0, sizeof(bits_t) * nb_word);
    std::memset(p_before_word, 0, sizeof(word) * nb_word);
    std::memset(p_before_chunk, 0, sizeof p_before_chunk);
  }
  // Marked slots below slot.
  dword rank(dword slot) const {
    const dword w = slot / word_bits;
    const bits_t below = p_words[w] & ((bits_t{1} << (slot % word_bits)) - 1);
    return dword{p_before_chunk[w / words_per_chunk]} + p_before_word[w] + count_bits(below);
  }
  // Marks an unmarked slot.
  void mark(dword slot) {
    const dword w = slot / word_bits;
    p_words[w] |= bits_t{1} << (slot % word_bits);
    // Every later counter of the chunk and of the block, without a branch:
    // steps[k] is 1 from k = chunk_words on.
    word* words = p_before_word + (w & ~(words_per_chunk - 1));
    const word* after_word = steps + chunk_words - 1 - (w & (words_per_chunk - 1));
    for (dword j = 0; j < words_per_chunk; ++j) words[j] = static_cast<word>(words[j] + after_word[j]);
    const word* after_chunk = steps + chunk_words - 1 - w / words_per_chunk;
    for (dword j = 0; j < nb_chunk; ++j) p_before_chunk[j] = static_cast<word>(p_before_chunk[j] + after_chunk[j]);
  }

 private:
  static constexpr dword word_bits = 64;
  static constexpr dword words_per_chunk = chunk_words;
  static constexpr dword nb_word = widest_block / word_bits;
  static constexpr dword nb_chunk = nb_word / words_per_chunk;
  static constexpr const word* steps = block_steps.at;
  static_assert(nb_chunk == chunk_words, "the steps serve both counts");

  bits_t p_words[nb_word];
  word p_before_word[nb_word];    // marks in the chunk before the word
  word p_before_chunk[nb_chunk];  // marks in the block before the chunk
};

// Counters of a group of 8, each of the blocks (or groups) after member k
// of the group one more.
constexpr dword fan_out = 8;
constexpr dword fan_steps[2 * fan_out] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
void add_after(dword* group, dword k) {
  const dword* step = fan_steps + fan_out - 1 - k;
  for (dword j = 0; j < fan_out; ++j) group[j] += step[j];
}

// Slots taken per block, for the blocks before a given one: at each level
// the counts of a group of 8 blocks (then of 8 groups, and so on) before
// each member of the group, so that a count is one lookup a level and a
// take adds to 8 counters a level, side by side, without a branch.
class TakenBlocks {
 public:
  // No slot of nb_block blocks taken; false when memory is short.
  bool reserve(dword nb_block) {
    std::size_t total = 0;
    p_nb_level = 0;
    for (std::size_t size = nb_block;; size = (size + fan_out - 1) / fan_out) {
      const std::size_t rounded = (size + fan_out - 1) / fan_out * fan_out;
      p_level_start[p_nb_level++] = total;
      total += rounded;
      if (rounded == fan_out) break;
    }
    p_counts.reset(new (std::nothrow) dword[total]());
    return p_counts != nullptr;
  }
  // Slots taken in the blocks before block b.
  dword below(dword b) const {
    dword sum = 0;
    for (int level = 0; level < p_nb_level; ++level, b /= fan_out) sum += p_counts[p_level_start[level] + b];
    return sum;
  }
  // One more slot of block b taken.
  void take(dword b) {
    for (int level = 0; level < p_nb_level; ++level, b /= fan_out) {
      add_after(p_counts.get() + p_level_start[level] + (b & ~(fan_out - 1)), b & (fan_out - 1));
    }
  }

 private:
  std::unique_ptr<dword[]> p_counts;
  std::size_t p_level_start[12] = {};  // up to 2^31 blocks
  int p_nb_level = 0;
};

// The same counts for lists of at most 64 blocks (2^22 slots), in two
// levels fixed in place: the loops over the levels, which cost lists of
// millions of values more than the counts themselves, are gone.
class FewBlocks {
 public:
  static constexpr dword most = fan_out * fan_out;
  // No slot of nb_block blocks taken; false for more than most blocks.
  bool reserve(dword nb_block) const { return nb_block <= most; }
  dword below(dword b) const { return p_in_group[b] + p_groups[b / fan_out]; }
  void take(dword b) {
    add_after(p_in_group + (b & ~(fan_out - 1)), b & (fan_out - 1));
    add_after(p_groups, b / fan_out);
  }

 private:
  dword p_in_group[most] = {};  // taken in the blocks of its group before it
  dword p_groups[fan_out] = {};  // taken in the groups before it
};

// The slots taken before each slot, taken in ascending order of value
// and, for one value, of slot: for a member of rank e in its class (e
// members before it, all on lower slots), its rank among the low slots
// plus e. Counted in two parts, each in memory that stays in cache.
// Within the slot's block: a pass per block over its slots in that order,
// before any class is placed. In the blocks before: the slots taken per
// block (Taken: TakenBlocks, or FewBlocks where there are few), as the
// classes are placed in that order.
template <typename Taken>
class SlotRanks {
 public:
  // Counts within blocks of 2^block_bits slots (1 to 16) for the sorted
  // pairs of n values, with room for n entries; false when memory is short.
  bool count(const pair_t* pairs, dword n, int block_bits, word* room) {
    p_block_bits = block_bits;
    p_nb_block = ((n - 1) >> block_bits) + 1;
    p_entries = room;
    p_next.reset(new (std::nothrow) dword[p_nb_block]);
    std::unique_ptr<BlockSlots> block(new (std::nothrow) BlockSlots);
    if (!p_next || !block || !p_blocks.reserve(p_nb_block)) return false;
    deal(pairs, n);
    for (dword b = 0; b < p_nb_block; ++b) {
      const dword first = b << block_bits;
      count_block(first, std::min(n - first, dword{1} << block_bits), block.get());
      p_next[b] = first;
    }
    return true;
  }
  // Sets the rank of each of the m members of a class, ascending slot
  // (for m > 1); they then join the low slots.
  void rank_class(const pair_t* members, dword m, dword* member_rank) {
    for (dword e = 0; e < m; ++e) {
      const dword rank = take(slot_of(members[e])) - e;
      if (m > 1) member_rank[e] = rank;
    }
  }

 private:
  // Takes slot, all slots before it in that order taken; returns how many
  // of those lie below it.
  dword take(dword slot) {
    const dword b = slot >> p_block_bits;
    const dword at = p_next[b]++;
    const dword sum = p_entries[at] + p_blocks.below(b);
    p_blocks.take(b);
    return sum;
  }

  // The pairs dealt to their blocks, each block's in value order; block b
  // takes the slots from b << block_bits, one entry (the slot within the
  // block) for each of its slots.
  void deal(const pair_t* pairs, dword n) {
    for (dword b = 0; b < p_nb_block; ++b) p_next[b] = b << p_block_bits;
    const dword in_block = (dword{1} << p_block_bits) - 1;
    for (dword i = 0; i < n; ++i) {
      const dword slot = slot_of(pairs[i]);
      p_entries[p_next[slot >> p_block_bits]++] = static_cast<word>(slot & in_block);
    }
  }

  // Each entry of [first, first + size), a block's, becomes the count of
  // the block's slots taken before it below its own.
  void count_block(dword first, dword size, BlockSlots* block) {
    block->clear(size);
    word* entries = p_entries + first;
    for (dword i = 0; i < size; ++i) {
      const dword slot = entries[i];
      entries[i] = static_cast<word>(block->rank(slot));
      block->mark(slot);
    }
  }

  word* p_entries = nullptr;  // per block, in value order
  std::unique_ptr<dword[]> p_next;    // per block: its next entry
  Taken p_blocks;
  dword p_nb_block = 0;
  int p_block_bits = widest_block_bits;
};

// The same ranks by sweeps, for lists of few classes: the low slots as a
// bit set, with the count of low slots before each 64-slot word. A rank is
// two lookups; a class joins the low slots in one walk over the counts,
// which adds to each the class's members before it.
class SweptRanks {
 public:
  bool reserve(dword n) {
    p_nb_word = n / word_bits + 1;
    p_words.reset(new (std::nothrow) bits_t[p_nb_word]());
    p_before.reset(new (std::nothrow) dword[p_nb_word]());
    p_joining.reset(new (std::nothrow) dword[std::size_t{p_nb_word} + 1]());
    return p_words && p_before && p_joining;
  }
  // As SlotRanks::rank_class.
  void rank_class(const pair_t* members, dword m, dword* member_rank) {
    for (dword e = 0; m > 1 && e < m; ++e) {
      const dword slot = slot_of(members[e]);
      const dword w = slot / word_bits;
      member_rank[e] = p_before[w] + count_bits(p_words[w] & ((bits_t{1} << (slot % word_bits)) - 1));
    }
    for (dword e = 0; e < m; ++e) {
      const dword slot = slot_of(members[e]);
      p_words[slot / word_bits] |= bits_t{1} << (slot % word_bits);
      ++p_joining[slot / word_bits + 1];
    }
    dword joined = 0;
    for (dword w = 0; w < p_nb_word; ++w) {
      joined += p_joining[w];
      p_joining[w] = 0;
      p_before[w] += joined;
    }
    p_joining[p_nb_word] = 0;
  }

 private:
  static constexpr dword word_bits = 64;

  std::unique_ptr<bits_t[]> p_words;
  std::unique_ptr<dword[]> p_before;   // low slots before the word
  std::unique_ptr<dword[]> p_joining;  // members of the class joining before the word
  dword p_nb_word = 0;
};

// ---- One class of equal values.

// Classes up to this size resolve their queue by direct insertion.
constexpr dword small_class = 48;

// Where the k-th set bit of each byte value lies, k from 0.
struct s_byte_select {
  byte at[256][8];
};
constexpr s_byte_select make_byte_select() {
  s_byte_select table{};
  for (int value = 0; value < 256; ++value) {
    int k = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if ((value >> bit & 1) != 0) table.at[value][k++] = static_cast<byte>(bit);
    }
  }
  return table;
}
constexpr s_byte_select byte_select = make_byte_select();

// The k-th set bit of x (k from 1, at most the bits set), counted from
// bit 0, without a branch: the bytes whose running count of set bits
// stays below k come before it, all eight compared at once.
dword select_bit(bits_t x, dword k) {
  constexpr bits_t ones = 0x0101010101010101u;
  constexpr bits_t highs = 0x8080808080808080u;
  bits_t counts = x - ((x >> 1) & 0x5555555555555555u);
  counts = (counts & 0x3333333333333333u) + ((counts >> 2) & 0x3333333333333333u);
  counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  // Byte i: the set bits of bytes 0 .. i, at most 64, so no byte carries.
  const bits_t running = counts * ones;
  // High bit of byte i: its running count is at most k - 1.
  const bits_t before = ((bits_t{k - 1} * ones | highs) - running) & highs;
  const dword shift = 8 * static_cast<dword>(((before >> 7) * ones) >> 56);
  const dword passed = static_cast<dword>((running << 8) >> shift & 0xFF);
  return shift + byte_select.at[x >> shift & 0xFF][k - 1 - passed];
}

// Places 0 .. count - 1 of the resolved queue, each free or taken: one bit
// a place, and a Fenwick tree over the 64-place words (a power of two of
// them, those past count holding no free place), so that the search for
// the k-th free place needs no bound and no branch, and its tree, 64 times
// smaller than one over the places, stays in cache.
class FreePlaces {
 public:
  bool reserve(dword capacity) {
    p_top = 1;
    while (p_top * word_bits < capacity) p_top *= 2;
    p_tree.reset(new (std::nothrow) dword[std::size_t{p_top} + 1]);
    p_words.reset(new (std::nothrow) bits_t[p_top]);
    return p_tree != nullptr && p_words != nullptr;
  }
  void fill(dword count) {
    const dword nb_word = (count + word_bits - 1) / word_bits;
    p_size = 1;
    while (p_size < nb_word) p_size *= 2;
    for (dword w = 0; w < p_size; ++w) {
      const dword start = w * word_bits;
      const dword free = count <= start ? 0 : std::min(count - start, word_bits);
      p_words[w] = free == word_bits ? ~bits_t{0} : (bits_t{1} << free) - 1;
    }
    // Node x counts the free places of the words (x - lowest bit of x, x].
    for (dword x = 1; x <= p_size; ++x) {
      const dword start = (x - (x & (0u - x))) * word_bits;
      p_tree[x] = count <= start ? 0 : std::min(x * word_bits, count) - start;
    }
  }
  // Takes the k-th free place, counted from 1, and returns it. The nodes
  // the search does not pass over are the ones whose words hold that
  // place, so it counts the place out of them on its way down; the root,
  // which holds every word, is never read.
  dword take(dword k) {
    dword at = 0;
    for (dword step = p_size / 2; step > 0; step /= 2) {
      const dword count = p_tree[at + step];
      const bool further = count < k;
      p_tree[at + step] = count - (further ? 0 : 1);
      at += further ? step : 0;
      k -= further ? count : 0;
    }
    const dword bit = select_bit(p_words[at], k);
    p_words[at] &= ~(bits_t{1} << bit);
    return at * word_bits + bit;
  }

 private:
  static constexpr dword word_bits = 64;

  std::unique_ptr<dword[]> p_tree;
  std::unique_ptr<bits_t[]> p_words;  // a set bit: the place is free
  dword p_top = 1;   // the most words reserved, a power of two
  dword p_size = 1;  // words in use, a power of two
};

// The class being placed and the working arrays of the largest class.
struct s_class_work {
  const dword* values;     // the list, for the slots low to the class
  const KeyPacking* packing;
  const pair_t* members;   // the class's pairs, ascending slot
  dword value;             // the class's value
  dword first;             // s: values below the class; its first slot
  dword nb_member;         // m
  dword low_before;        // A: low slots in [0, s)
  dword nb_carried;        // members below s, the first ones
  dword* member_rank;      // rank of each member among the low slots
  dword* pushed;           // the member slot of each push, in event order
  dword* push_index;       // where push i went in a list of i members
  dword* queue;            // the queue at the end, front first
  dword* ring;             // room for a replay of the queue, ring_size
  dword ring_size;         // a power of two, at least twice the largest class
  dword ring_limit;        // moves per member a replay in the ring may cost
  bool unrolled;           // classes of two and three members take their own steps
  FreePlaces* free_places;
};

dword member_slot(const s_class_work& w, dword e) { return slot_of(w.members[e]); }

// Whether slot starts with a value below the class.
bool is_low(const s_class_work& w, dword slot) { return w.values[slot] < w.value; }

// The carried member e's event: the low slot of that rank.
dword carried_rank(const s_class_work& w, dword e) { return w.first - member_slot(w, e) + w.member_rank[e]; }

// Copies count members of the ring from place from to place to (both
// taken round the ring), the two stretches apart: a block copy for each
// piece that does not wrap.
void ring_copy(const s_class_work& w, dword from, dword to, dword count) {
  const dword mask = w.ring_size - 1;
  while (count > 0) {
    from &= mask;
    to &= mask;
    const dword piece = std::min(count, w.ring_size - std::max(from, to));
    std::memcpy(w.ring + to, w.ring + from, sizeof(dword) * piece);
    from += piece;
    to += piece;
    count -= piece;
  }
}

// The pushes and turns done in a ring as they are recorded, for a class
// too large for direct insertion: the queue's members from its front at
// ring[first], the room behind them free, so that a turn moves members
// from the front into that room, or from the back round to the front,
// whichever is shorter. The ring holds twice the largest class: the room
// is never shorter than a turn. Once the moves pass w.ring_limit per
// member, the replay stops and the recorded pushes are resolved instead.
class RingReplay {
 public:
  explicit RingReplay(const s_class_work& w)
      : p_w(w), p_budget(std::uint64_t{w.ring_limit} * w.nb_member), p_on(w.nb_member > small_class) {}
  // The queue of i members turned by turn places (less than i), then
  // member pushed at its back.
  void push(dword i, dword turn, dword member) {
    if (!p_on) return;
    if (i > 0) turn_ring(i, turn);
    if (p_on) p_w.ring[(p_first + i) & (p_w.ring_size - 1)] = member;
  }
  // The last turn, of the whole queue; then the queue made one stretch of
  // the ring, unless the replay stopped.
  void finish(dword turn) {
    const dword m = p_w.nb_member;
    if (p_on) turn_ring(m, turn);
    if (!p_on) return;
    if (p_first + m > p_w.ring_size) {
      std::rotate(p_w.ring, p_w.ring + p_first, p_w.ring + p_w.ring_size);
      p_first = 0;
    }
    p_done = true;
  }
  // Whether the ring replayed every push.
  bool done() const { return p_done; }
  // The queue, front first, once done.
  const dword* queue() const { return p_w.ring + p_first; }

 private:
  void turn_ring(dword i, dword turn) {
    const dword back = i - turn;
    p_moves += std::min(turn, back);
    p_on = p_on && p_moves <= p_budget;
    if (!p_on) return;
    if (turn <= back) {
      ring_copy(p_w, p_first, p_first + i, turn);
      p_first = (p_first + turn) & (p_w.ring_size - 1);
    } else {
      ring_copy(p_w, p_first + turn, p_first - back, back);
      p_first = (p_first - back) & (p_w.ring_size - 1);
    }
  }

  const s_class_work& p_w;
  std::uint64_t p_budget;
  std::uint64_t p_moves = 0;
  dword p_first = 0;
  bool p_on;
  bool p_done = false;
};

// t places further round a list of size places from place at (at most
// size); t is not above size more than rarely, so a division is left for
// those turns.
dword turned(dword at, dword t, dword size) {
  at += t < size ? t : t % size;
  return at >= size ? at - size : at;
}

// The turn from place from to place to of a list of size places, either
// of them size for the first.
dword turn_between(dword from, dword to, dword size) {
  from = from == size ? 0 : from;
  to = to == size ? 0 : to;
  return to >= from ? to - from : to + size - from;
}

// Runs the events highest first, recording each push or, with a ring,
// replaying it there instead; returns the index of the queue's front in the
// list the pushes leave. The records of a large class are written only
// when its replay stops, so that their memory is not touched otherwise.
template <bool with_ring>
dword record_pushes(const s_class_work& w, RingReplay* ring) {
  dword carried = 0;            // next carried member, ascending slot
  dword staying = w.nb_member;  // one past the next staying member, descending
  dword front = 0;
  dword previous_lo = 0;
  for (dword i = 0; i < w.nb_member; ++i) {
    const dword r = staying > w.nb_carried ? w.member_rank[staying - 1] : 0;
    const bool take_carried =
        carried < w.nb_carried && (staying == w.nb_carried || carried_rank(w, carried) > r);
    const dword le = take_carried ? carried_rank(w, carried) : r;
    const dword lo = take_carried ? le - 1 : r;
    const dword member = member_slot(w, take_carried ? carried++ : --staying);
    const dword turn = previous_lo - le;
    const dword start = front;
    if (i > 0 && turn > 0) front = turned(front, turn, i);
    if constexpr (with_ring) {
      ring->push(i, i == 0 ? 0 : turn_between(start, front, i), member);
    } else {
      w.pushed[i] = member;
      w.push_index[i] = front;
    }
    ++front;
    previous_lo = lo;
  }
  const dword m = w.nb_member;
  const dword last = (front + (previous_lo - w.low_before)) % m;
  if constexpr (with_ring) ring->finish(turn_between(front, last, m));
  return last;
}

// Replays the pushes of a small class into w.queue, front first, by
// direct insertion.
void resolve_small_queue(const s_class_work& w, dword front) {
  const dword m = w.nb_member;
  dword list[small_class];
  for (dword i = 0; i < m; ++i) {
    // A few places each: carried along in a register, not moved by a call.
    dword carried = w.pushed[i];
    for (dword j = w.push_index[i]; j < i; ++j) std::swap(carried, list[j]);
    list[i] = carried;
  }
  for (dword j = 0; j < m; ++j) w.queue[j] = list[front + j < m ? front + j : front + j - m];
}

// Resolves the pushes of a large class into w.queue, front first, where
// the ring did not.
void resolve_queue(const s_class_work& w, dword front) {
  const dword m = w.nb_member;
  // The last push went where it went; each earlier one to the
  // (push_index + 1)-th place the later ones left free.
  w.free_places->fill(m);
  for (dword i = m; i-- > 0;) {
    const dword place = w.free_places->take(w.push_index[i] + 1);
    w.queue[place >= front ? place - front : place + m - front] = w.pushed[i];
  }
}

// The class's own passes: slot x keeps the member on it (the back of the
// queue) when x is low or staying, else takes the front. Returns how many
// slots kept theirs.
dword class_passes(const s_class_work& w, const dword* queue, dword* origin) {
  // Without a branch, as the slots come in no order. The staying members
  // lie at or after the first pass, ascending, so the next one is never
  // below x.
  dword back = w.nb_member;
  dword front = 0;
  dword staying = w.nb_carried;
  for (dword x = w.first; x < w.first + w.nb_member; ++x) {
    const bool stays = staying < w.nb_member && member_slot(w, staying) == x;
    const bool keeps = is_low(w, x) | stays;
    const dword from_back = queue[back - 1];
    const dword from_front = queue[front];
    origin[x] = keeps ? from_back : from_front;
    back -= keeps ? 1 : 0;
    front += keeps ? 0 : 1;
    staying += stays ? 1 : 0;
  }
  return w.nb_member - back;
}

// Two members, p0 < p1: pushed in the same way, the queue is [E0 E1]
// (E0 the higher event) when the final rotation is even, else [E1 E0].
dword place_pair(const s_class_work& w, dword* origin) {
  const dword s = w.first;
  const dword p0 = member_slot(w, 0);
  const dword p1 = member_slot(w, 1);
  const dword r0 = w.member_rank[0];
  const dword r1 = w.member_rank[1];
  // Without a branch, as the cases come in no order: both carried (p0's
  // event, of rank s - p0 + r0, the higher), one, or none.
  const dword rank0 = s - p0 + r0;
  const bool both_carried = p1 < s;
  const bool p0_carried = p0 < s;
  const bool p0_upper = both_carried | (p0_carried & (rank0 > r1));
  const dword upper = p0_upper ? p0 : p1;
  const dword lower = p0_upper ? p1 : p0;
  const dword one_carried_lo = p0_upper ? r1 : rank0 - 1;
  const dword last_lo = both_carried ? s - p1 + r1 - 1 : p0_carried ? one_carried_lo : r0;  // the lower event's
  const bool upper_front = (last_lo - w.low_before) % 2 == 0;
  const dword front = upper_front ? upper : lower;
  const dword back = upper_front ? lower : upper;
  const bool keeps0 = is_low(w, s) | (p0 == s) | (p1 == s);
  origin[s] = keeps0 ? back : front;
  const bool keeps1 = is_low(w, s + 1) | (p0 == s + 1) | (p1 == s + 1);
  origin[s + 1] = keeps0 ? front : back;  // the one member left
  return (keeps0 ? 1 : 0) + (keeps1 ? 1 : 0);
}

// Member e's event as one number, the higher event the larger: a carried
// member's low slot of rank R lies above a staying member of rank r exactly
// when R > r, carried events never share a rank, and of staying members
// of one rank the higher slot comes first.
std::uint64_t event_height(const s_class_work& w, dword e) {
  const dword p = member_slot(w, e);
  const dword r = w.member_rank[e];
  const std::uint64_t twice = 2 * std::uint64_t{p < w.first ? w.first - p + r : r};
  return p < w.first ? twice << 32 : ((twice + 1) << 32 | p);
}

// The three members' events by height, highest first: their heights and
// members, sorted by a network of three exchanges without a branch.
void sort_events_of_three(const s_class_work& w, std::uint64_t* height, dword* event) {
  for (dword e = 0; e < 3; ++e) {
    height[e] = event_height(w, e);
    event[e] = e;
  }
  const auto order = [&](dword a, dword b) {
    const bool swap = height[a] < height[b];
    const std::uint64_t high = swap ? height[b] : height[a];
    const std::uint64_t low = swap ? height[a] : height[b];
    const dword upper = swap ? event[b] : event[a];
    const dword lower = swap ? event[a] : event[b];
    height[a] = high;
    height[b] = low;
    event[a] = upper;
    event[b] = lower;
  };
  order(0, 1);
  order(1, 2);
  order(0, 1);
}

// Three members, the same steps unrolled, without a branch: the events
// sorted by height, the second push turning a queue of two by the parity of
// its turn, the last turn taken modulo three.
dword place_triple(const s_class_work& w, dword* origin) {
  const dword s = w.first;
  std::uint64_t height[3];
  dword event[3];  // member of each event, highest first
  sort_events_of_three(w, height, event);
  // lo and le of an event from its height: 2R gives R - 1 and R, 2r + 1
  // gives r and r.
  const auto le = [](std::uint64_t h) { return static_cast<dword>(h >> 33); };
  const auto lo = [](std::uint64_t h) { return static_cast<dword>(((h >> 32) - 1) >> 1); };
  const bool second_turned = (lo(height[1]) - le(height[2])) % 2 != 0;
  dword queue[3];
  queue[0] = member_slot(w, event[second_turned ? 1 : 0]);
  queue[1] = member_slot(w, event[second_turned ? 0 : 1]);
  queue[2] = member_slot(w, event[2]);
  const dword last_turn = (lo(height[2]) - w.low_before) % 3;
  const dword turned_queue[3] = {queue[last_turn], queue[last_turn == 2 ? 0 : last_turn + 1],
                                 queue[last_turn == 0 ? 2 : last_turn - 1]};
  const dword p0 = member_slot(w, 0), p1 = member_slot(w, 1), p2 = member_slot(w, 2);
  dword back = 3;
  dword front = 0;
  for (dword x = s; x < s + 3; ++x) {
    const bool keeps = is_low(w, x) | (p0 == x) | (p1 == x) | (p2 == x);
    origin[x] = turned_queue[keeps ? back - 1 : front];
    back -= keeps ? 1 : 0;
    front += keeps ? 0 : 1;
  }
  return 3 - back;
}

// Places the class in origin; returns the low slots of [0, s + m) for the
// next class, before this one's members join them.
template <typename Ranks>
dword place_class(s_class_work* w, Ranks* ranks, dword* origin) {
  const dword s = w->first;
  const dword m = w->nb_member;
  ranks->rank_class(w->members, m, w->member_rank);
  // Members below s: carried.
  dword carried = (member_slot(*w, 0) < s ? 1 : 0) + (m > 1 && member_slot(*w, 1) < s ? 1 : 0);
  dword kept = 0;
  if (m == 1) {
    // Told before origin[s] is set: origin may be written over the values.
    kept = is_low(*w, s) || member_slot(*w, 0) == s ? 1 : 0;
    origin[s] = member_slot(*w, 0);
  } else if (m == 2 && w->unrolled) {
    kept = place_pair(*w, origin);
  } else if (m == 3 && w->unrolled) {
    carried += member_slot(*w, 2) < s ? 1 : 0;
    kept = place_triple(*w, origin);
  } else {
    while (carried < m && member_slot(*w, carried) < s) ++carried;
    w->nb_carried = carried;
    const dword* queue = w->queue;
    if (m <= small_class) {
      resolve_small_queue(*w, record_pushes<false>(*w, nullptr));
    } else {
      RingReplay ring(*w);
      record_pushes<true>(*w, &ring);
      if (ring.done()) queue = ring.queue();
      if (!ring.done()) resolve_queue(*w, record_pushes<false>(*w, nullptr));
    }
    kept = class_passes(*w, queue, origin);
  }
  return w->low_before + kept + carried;
}

struct s_classes {
  dword largest;  // members of the largest class
  dword count;
};

s_classes count_classes(const pair_t* pairs, dword n) {
  s_classes classes{0, 0};
  for (dword first = 0, m = 0; first < n; first += m) {
    m = 1;
    while (first + m < n && value_of(pairs[first + m]) == value_of(pairs[first])) ++m;
    classes.largest = std::max(classes.largest, m);
    ++classes.count;
  }
  return classes;
}

// Every class of the sorted pairs, in ascending value, ranked by ranks.
template <typename Ranks>
void place_each_class(s_class_work* w, Ranks* ranks, const pair_t* pairs, dword n, dword* origin) {
  dword low_before = 0;  // A of the next class: low slots below its first
  for (dword first = 0; first < n;) {
    dword m = 1;
    while (first + m < n && value_of(pairs[first + m]) == value_of(pairs[first])) ++m;
    w->members = pairs + first;
    w->value = w->packing->value(value_of(pairs[first]));
    w->first = first;
    w->nb_member = m;
    w->low_before = low_before;
    low_before = place_class(w, ranks, origin);
    first += m;
  }
}

// Every class placed, ranked within blocks of 2^bits slots and across
// them by Taken; false when memory is short.
template <typename Taken>
bool rank_and_place(s_class_work* w, const pair_t* pairs, dword n, int bits, word* entries, dword* origin) {
  SlotRanks<Taken> ranks;
  if (!ranks.count(pairs, n, bits, entries)) return false;
  place_each_class(w, &ranks, pairs, n, origin);
  return true;
}

// Lists of at most this many classes are ranked by sweeps: each costs a
// walk over n / 64 counts.
constexpr dword most_swept_classes = 256;

bool place_classes(const dword* values, const KeyPacking& packing, const pair_t* pairs, dword n,
                   const s_exchange_ways& ways, word* entries, dword* origin) {
  const s_classes classes = count_classes(pairs, n);
  if (classes.largest == 1) {
    for (dword x = 0; x < n; ++x) origin[x] = slot_of(pairs[x]);
    return true;
  }
  FreePlaces free_places;
  const std::size_t room = std::size_t{classes.largest} + 1;
  dword ring_size = 1;
  while (ring_size < 2 * classes.largest) ring_size *= 2;
  std::unique_ptr<dword[]> member_rank(new (std::nothrow) dword[room]);
  std::unique_ptr<dword[]> pushed(new (std::nothrow) dword[room]);
  std::unique_ptr<dword[]> push_index(new (std::nothrow) dword[room]);
  std::unique_ptr<dword[]> queue(new (std::nothrow) dword[room]);
  std::unique_ptr<dword[]> ring(new (std::nothrow) dword[ring_size]);
  if (!member_rank || !pushed || !push_index || !queue || !ring || !free_places.reserve(classes.largest)) {
    return false;
  }
  s_class_work w{values,      &packing,   pairs,     0,  0, 0, 0, 0, member_rank.get(), pushed.get(), push_index.get(),
                 queue.get(), ring.get(), ring_size, ways.ring_moves, ways.unrolled,
                 &free_places};
  const int block_bits = ways.rank_block_bits;
  if (block_bits == 0 || (block_bits < 0 && classes.count <= most_swept_classes)) {
    SweptRanks ranks;
    if (!ranks.reserve(n)) return false;
    place_each_class(&w, &ranks, pairs, n, origin);
  } else {
    const int bits = block_bits < 0 ? widest_block_bits : block_bits;
    if (((n - 1) >> bits) < FewBlocks::most) return rank_and_place<FewBlocks>(&w, pairs, n, bits, entries, origin);
    return rank_and_place<TakenBlocks>(&w, pairs, n, bits, entries, origin);
  }
  return true;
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
void two_run_origins(const dword* values, dword middle, dword n, dword* origin) {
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
    for (dword k = i0 + a; k < i; ++k) origin[at++] = k;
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
    for (dword u = 0; u < t; ++u) origin[at++] = member(size - 1 - u);
    for (dword k = 0; k + t < size; ++k) origin[at++] = member(k);
  }
}

// Whether the list is at most two ascending runs, the second from *middle.
bool at_most_two_runs(const dword* values, dword n, dword* middle) {
  *middle = n == 0 ? 0 : run_end(values, 0, n);
  return *middle >= n || run_end(values, *middle, n) == n;
}

// The pairs, in ascending order, as the values they stand for, written
// over them from the front: value x takes the first half of pair x / 2,
// which has been read.
void unpack_sorted(pair_t* pairs, dword n, const KeyPacking& packing) {
  byte* const bytes = reinterpret_cast<byte*>(pairs);
  for (dword x = 0; x < n; ++x) {
    pair_t pair;
    std::memcpy(&pair, bytes + sizeof(pair_t) * x, sizeof pair);
    const dword value = packing.value(value_of(pair));
    std::memcpy(bytes + sizeof(dword) * x, &value, sizeof value);
  }
}

// Two runs, the origins set over the values: the closed form reads values
// the origins would overwrite, so it writes them into room first, behind
// the sorted values.
void two_runs_in_place(dword* values, dword middle, dword n, void* room) {
  dword* sorted = static_cast<dword*>(room);
  dword* origin = sorted + n;
  two_run_origins(values, middle, n, origin);
  for (dword x = 0; x < n; ++x) sorted[x] = values[origin[x]];
  std::copy(origin, origin + n, values);
}

// The radix sort and the classes, origin possibly the values themselves;
// with sorted, the values are left in ascending order at the start of room.
bool origins_by_classes(const dword* values, dword n, dword* origin, const s_exchange_ways& ways, void* room,
                        bool sorted) {
  dword varying = 0;
  for (dword i = 0; i < n; ++i) varying |= values[i] ^ values[0];
  const KeyPacking packing(varying, values[0]);
  OrderArray<pair_t> own_room;
  if (room == nullptr) {
    own_room.reset(exchange_room(n) / sizeof(pair_t));
    if (!own_room) return false;
    room = own_room.get();
  }
  // The pairs, then the rank entries.
  pair_t* pairs = static_cast<pair_t*>(room);
  if (!sort_pairs(values, n, packing, pairs) ||
      !place_classes(values, packing, pairs, n, ways, reinterpret_cast<word*>(pairs + n), origin)) {
    return false;
  }
  if (sorted) unpack_sorted(pairs, n, packing);
  return true;
}

}  // namespace

std::size_t exchange_room(dword n) {
  return sizeof(pair_t) * n + (sizeof(word) * n + sizeof(pair_t) - 1) / sizeof(pair_t) * sizeof(pair_t);
}

bool exchange_origins(const dword* values, dword n, dword* origin, const s_exchange_ways& ways, void* room) {
  dword middle = 0;
  if (n > max_exchange_values) return false;
  if (!at_most_two_runs(values, n, &middle)) return origins_by_classes(values, n, origin, ways, room, false);
  two_run_origins(values, middle, n, origin);
  return true;
}

bool exchange_origins_in_place(dword* values, dword n, void* room, const s_exchange_ways& ways) {
  dword middle = 0;
  if (n > max_exchange_values) return false;
  if (!at_most_two_runs(values, n, &middle)) return origins_by_classes(values, n, values, ways, room, true);
  two_runs_in_place(values, middle, n, room);
  return true;
}
