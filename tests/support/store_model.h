// A plain model of the store's rules, against which the fuzz targets and
// the store tests check the real store slot by slot, and the exchange sort
// itself, word for word.
#ifndef TABTOOLS_TESTS_SUPPORT_STORE_MODEL_H_
#define TABTOOLS_TESTS_SUPPORT_STORE_MODEL_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "store/database.h"

// The exchange sort word for word over size items, compared by the tag
// number that number_of gives: for i ascending, for j descending from the
// end down to i + 1, exchange items j and i when j's number is strictly
// below i's. The arrangement the store's sort must leave.
template <typename Item, typename NumberOf>
void literal_exchange_sort(Item* list, std::size_t size, NumberOf number_of) {
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t j = size - 1; j > i; --j) {
      if (number_of(list[j]) < number_of(list[i])) std::swap(list[i], list[j]);
    }
  }
}

inline void literal_exchange_sort(s_Database_entry* list, dword size) {
  literal_exchange_sort(list, size, [](const s_Database_entry& e) { return e.tag.number(); });
}

// The same arrangement as literal_exchange_sort, pass for pass, without the
// comparisons that cannot lead to an exchange. Pass i can only exchange
// with items behind the run that ascends from i: the run's items are not
// below item i, which only falls during the pass. Behind the list's last
// descent the items ascend too, so while pass i's item is at most the
// first of them none of them moves; and once every item from i on ascends
// no later pass exchanges anything. A list with a few items out of place
// (an entry appended before many free slots) then costs about one look at
// each item per pass that exchanges, not one per item behind i.
template <typename Item, typename NumberOf>
void skipping_exchange_sort(Item* list, std::size_t size, NumberOf number_of) {
  if (size < 2) return;
  std::size_t tail = size - 1;  // [tail, size) ascends
  std::size_t run_end = 0;      // [i, run_end] ascends
  for (std::size_t i = 0;; ++i) {
    while (tail > 0 && number_of(list[tail - 1]) <= number_of(list[tail])) --tail;
    if (i >= tail) return;
    // What lies between i and the run's end is as the last pass left it.
    if (run_end < i) run_end = i;
    while (run_end + 1 < size && number_of(list[run_end]) <= number_of(list[run_end + 1])) ++run_end;
    if (run_end + 1 == size) return;
    std::size_t j = number_of(list[tail]) >= number_of(list[i]) ? tail - 1 : size - 1;
    std::size_t first_exchange = 0;
    for (; j > run_end; --j) {
      if (number_of(list[j]) < number_of(list[i])) {
        std::swap(list[i], list[j]);
        if (first_exchange == 0) first_exchange = j;
      }
    }
    // What lies behind the first exchange is as it was.
    if (first_exchange >= tail) tail = first_exchange + 1 < size ? first_exchange + 1 : size - 1;
  }
}

// Sorts ascending by number_of, equal items in their order, each item
// moved down past the greater ones before it: a list that an operation
// left with a few items out of place costs about one look at each item,
// where a general sort would cost its full n log n every time.
template <typename Item, typename NumberOf>
void insertion_sort(Item* list, std::size_t size, NumberOf number_of) {
  for (std::size_t i = 1; i < size; ++i) {
    if (!(number_of(list[i]) < number_of(list[i - 1]))) continue;
    Item item = list[i];
    std::size_t j = i;
    for (; j > 0 && number_of(item) < number_of(list[j - 1]); --j) list[j] = list[j - 1];
    list[j] = item;
  }
}

// Sorts ascending by number_of, equal items in any order: by insertion
// where the list has few descents (a few items out of place), else by
// std::sort, which a list in no order costs n log n instead of n squared.
template <typename Item, typename NumberOf>
void sort_by_number(Item* list, std::size_t size, NumberOf number_of) {
  constexpr std::size_t few_descents = 16;
  std::size_t descents = 0;
  for (std::size_t i = 1; i < size && descents <= few_descents; ++i) {
    if (number_of(list[i]) < number_of(list[i - 1])) ++descents;
  }
  if (descents <= few_descents) {
    insertion_sort(list, size, number_of);
  } else {
    std::sort(list, list + size, [&number_of](const Item& a, const Item& b) { return number_of(a) < number_of(b); });
  }
}

// Every operation done the long way: entries appended behind the others,
// the exchange sort over all slots (skipping_exchange_sort where tags
// repeat, else sort_by_number, as any sort then gives the same), growth by
// doubling with (255, 0, 0) slots. Plain on purpose, so that it is plainly
// right; a slot names its bytes by an index, so that the sort moves small
// items.
// resize() from outside keeps every slot in order, free ones included;
// the loaders grow without reordering and sort once at the end.
class StoreModel {
 public:
  struct s_slot {
    DBTag tag;
    dword data;  // index into the bytes kept (0: none, a free slot)
    bool used() const { return data != 0; }
  };

  explicit StoreModel(dword list_size);

  // A run of bytes the model keeps, valid until it keeps more.
  struct s_bytes {
    const byte* data;
    std::size_t size;
  };

  DBTag insert(byte table, const byte* data, std::size_t size);
  void update(DBTag tag, const byte* data, std::size_t size);
  bool remove(DBTag tag);
  bool remove(dword index);
  void remove_table(byte table);
  void remove_source(byte source);
  DBTag copy(DBTag src, byte dest_source);
  void sort();
  void resize();

  dword search(DBTag tag) const;
  bool found(DBTag tag) const;
  word search_free_key(byte table, byte source) const;
  word search_last_free_key(byte table, byte source) const;
  dword search_table_entry(byte table) const;
  byte entry_table_tag(dword index) const;
  // The listing debug() prints.
  std::string listing() const;

  // The file operations on the bytes of a file.
  e_file_result load_archive(const byte* bytes, std::size_t size, byte source);
  e_file_result load_table(const byte* bytes, std::size_t size);
  std::vector<byte> archive(byte source) const;

  const std::vector<s_slot>& slots() const { return p_slots; }
  // The bytes of the entry in slot index (none for a free slot).
  s_bytes data(dword index) const {
    const s_kept& kept = p_kept[p_slots[index].data];
    return {p_bytes.data() + kept.offset, kept.size};
  }
  dword nb_entry() const { return p_nb; }
  byte default_source() const { return p_default_source; }
  void default_source(byte source) { p_default_source = source; }

 private:
  DBTag append(DBTag tag, dword data);
  struct s_kept {
    std::size_t offset;
    std::size_t size;
  };

  dword keep(const byte* data, std::size_t size);
  void grow();
  void reserve(dword count);
  void release(s_slot* slot);
  bool tags_repeat() const;

  std::vector<s_slot> p_slots;
  // Every byte string an entry held, never changed, one after another in
  // one buffer: a copy shares its source's, an update adds one. p_kept[0]
  // is none, a free slot's.
  std::vector<byte> p_bytes;
  std::vector<s_kept> p_kept;
  // Working room of tags_repeat.
  mutable std::vector<dword> p_numbers;
  dword p_nb = 0;
  byte p_default_source = 1;
};

// Empty when db holds exactly the model's slots (tags of all slots, bytes
// of every entry, count and size) and its invariants hold (check_invariants),
// else the first difference or fault.
std::string compare_store(const Database& db, const StoreModel& model);

// Compares a store with the model after each operation of a run, cheaply:
// every time the counts, every slot's tag, order and entry length
// (check_tags), and the bytes of the slots the operation changed in the
// model (and one more on either side); a window walks the whole list's
// bytes window_size slots a step, so that bytes the store changed where
// the model did not are seen within a few steps. A run ends with
// compare_store, the whole list.
class StepComparison {
 public:
  static constexpr dword window_size = 16;

  explicit StepComparison(const StoreModel& model);
  // Empty when the slots walked this step are as in the model, else the
  // first difference or fault (check_slots).
  std::string check(const Database& db);

 private:
  // The slots [*first, *last) that differ from the model's last step.
  void changed(dword* first, dword* last) const;

  const StoreModel& p_model;
  std::vector<StoreModel::s_slot> p_before;
  dword p_window = 0;
};

#endif  // TABTOOLS_TESTS_SUPPORT_STORE_MODEL_H_
