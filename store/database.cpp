// Database: the entry store, its growth, lookups and single-entry operations.
#include "store/database.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "store/entry_order.h"
#include "store/large_memory.h"

namespace {

constexpr dword min_list_size = 16;

// The longest line of the listing: five numbers of up to ten digits.
constexpr std::ptrdiff_t listing_line_max = 80;

// "00" to "99": two digits at a time.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int digit_count(dword value) {
  int count = 1;
  for (dword limit = 10; count < 10 && value >= limit; limit *= 10) ++count;
  return count;
}

// Writes value in decimal, right-aligned in width columns (at most 8); a
// wider value takes the room it needs, as printf's field widths do. May
// write spaces up to 8 bytes past out; what lies past the number is
// written over next.
char* put_number(char* out, dword value, int width) {
  const int count = digit_count(value);
  std::memcpy(out, "        ", 8);
  if (count < width) out += width - count;
  // Digits from the last one back, two at a time, straight into place.
  char* digit = out + count;
  for (; value >= 100; value /= 100) {
    digit -= 2;
    std::memcpy(digit, digit_pairs + value % 100 * 2, 2);
  }
  if (value >= 10) {
    std::memcpy(digit - 2, digit_pairs + value * 2, 2);
  } else {
    digit[-1] = static_cast<char>('0' + value);
  }
  return out + count;
}

// "  0" to "255", right-aligned in three columns, each padded to four bytes.
struct s_byte_texts {
  char text[256][4];
};

constexpr s_byte_texts make_byte_texts() {
  s_byte_texts table{};
  for (int v = 0; v < 256; ++v) {
    table.text[v][0] = v >= 100 ? static_cast<char>('0' + v / 100) : ' ';
    table.text[v][1] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ';
    table.text[v][2] = static_cast<char>('0' + v % 10);
    table.text[v][3] = ' ';
  }
  return table;
}

constexpr s_byte_texts byte_texts = make_byte_texts();

// A table or source ID, in its three columns; writes four bytes.
char* put_byte(char* out, byte value) {
  std::memcpy(out, byte_texts.text[value], 4);
  return out + 3;
}

// The listing's first column: the index in decimal, counted up line by
// line instead of converted anew.
class IndexText {
 public:
  // Writes the index right-aligned in four columns (more when it needs
  // them); writes up to 12 bytes.
  char* put(char* out) const {
    std::memcpy(out, "    ", 4);
    if (p_count < 4) out += 4 - p_count;
    std::memcpy(out, p_digits, sizeof p_digits);
    return out + p_count;
  }
  void next() {
    int at = p_count - 1;
    while (at >= 0 && p_digits[at] == '9') p_digits[at--] = '0';
    if (at >= 0) {
      ++p_digits[at];
      return;
    }
    std::memmove(p_digits + 1, p_digits, static_cast<std::size_t>(p_count));
    p_digits[0] = '1';
    ++p_count;
  }

 private:
  char p_digits[12] = {'0'};
  int p_count = 1;
};

// A fixed text of the listing, copied without looking for its end.
template <std::size_t size>
char* put_text(char* out, const char (&text)[size]) {
  std::memcpy(out, text, size - 1);
  return out + size - 1;
}

void mark_free(s_Database_entry* slot, dword number) {
  slot->tag.number(number);
  slot->dataobj = nullptr;
}

}  // namespace

Database::Database(dword list_size) {
  if (list_size < min_list_size) list_size = min_list_size;
  p_entry_list =
      static_cast<s_Database_entry*>(std::malloc(sizeof(s_Database_entry) * std::size_t{list_size}));
  if (p_entry_list == nullptr) {
    // No result can carry this, and no operation may go on without a list.
    std::printf("Out of memory: cannot allocate an entry list of %lu slots\n",
                static_cast<unsigned long>(list_size));
    std::fflush(stdout);
    std::exit(1);
  }
  p_list_size = list_size;
  for (dword i = 0; i < p_list_size; ++i) mark_free(&p_entry_list[i], DBTag::default_number);
}

Database::~Database() {
  for (dword i = 0; p_nb_holding > 0 && i < p_nb_entry; ++i) release_data(p_entry_list[i].dataobj);
  free_blocks();
  std::free(p_entry_list);
}

dword Database::search_entry(DBTag tag) const {
  const dword n = tag.number();
  // Signed bounds over all slots, free ones included: the key searches rely
  // on exactly this probe sequence. 64 bits keep huge lists from overflowing.
  long long low = 0;
  long long high = static_cast<long long>(p_list_size) - 1;
  long long mid = 0;
  while (low <= high) {
    mid = (low + high) / 2;
    const dword probe = p_entry_list[mid].tag.number();
    if (n < probe) {
      high = mid - 1;
    } else if (n == probe) {
      break;
    } else {
      low = mid + 1;
    }
  }
  return static_cast<dword>(mid);
}

bool Database::is_found(DBTag tag, dword position) const {
  return position < p_nb_entry && p_entry_list[position].tag == tag;
}

void Database::resize() {
  const dword old_size = p_list_size;
  grow_list();
  // Called with free slots of the default tag left, the doubling puts the
  // new (255, 0, 0) slots behind them; callers from outside must find the
  // list in order all the same.
  if (p_list_size != old_size && p_nb_entry < old_size) {
    order_free_slots(p_entry_list + p_nb_entry, p_list_size - p_nb_entry);
  }
}

bool Database::grow_list() { return p_list_size <= 0x7FFFFFFFu && grow_list_to(p_list_size * 2); }

bool Database::grow_list_to(dword new_size) {
  std::size_t bytes = sizeof(s_Database_entry) * std::size_t{new_size};
  void* grown = reallocate_large(p_entry_list, sizeof(s_Database_entry) * std::size_t{p_list_size}, &bytes);
  if (grown == nullptr) return false;
  p_entry_list = static_cast<s_Database_entry*>(grown);
  for (dword i = p_list_size; i < new_size; ++i) mark_free(&p_entry_list[i], DBTag::grown_number);
  p_list_size = new_size;
  return true;
}

void Database::sort_list() { p_equal_tags = sort_entries(p_entry_list, p_list_size); }

bool Database::grow_if_full() {
  if (p_nb_entry == p_list_size) grow_list();
  return p_nb_entry < p_list_size;
}

DBTag Database::append_entry(DBTag tag, DBData* data) {
  ++p_nb_holding;  // made with new
  p_entry_list[p_nb_entry].tag = tag;
  p_entry_list[p_nb_entry].dataobj = data;
  ++p_nb_entry;
  place_last_entry(p_entry_list, p_nb_entry, p_equal_tags);
  grow_if_full();
  return tag;
}

DBTag Database::insert(byte tableID, const void* data, word length) {
  if (length == 0 || tableID == DBTag::free_table || p_nb_entry >= p_list_size) return DBTag();
  const DBTag tag(tableID, p_default_sourceID, search_free_key(tableID, p_default_sourceID));
  if (is_found(tag, search_entry(tag))) return DBTag();
  DBData* copy = new (std::nothrow) DBData(data, length);
  if (copy == nullptr || copy->length() != length) {
    delete copy;
    return DBTag();
  }
  return append_entry(tag, copy);
}

void Database::update(DBTag tag, const void* data, word length) {
  const dword position = search_entry(tag);
  if (length == 0 || !is_found(tag, position)) return;
  DBData* entry = p_entry_list[position].dataobj;
  if (entry == nullptr) return;
  // A rewritten entry of a load may take a heap block of its own.
  const bool held = entry->holds_memory();
  entry->write(data, length);
  p_nb_holding += static_cast<dword>(entry->holds_memory()) - static_cast<dword>(held);
}

bool Database::select(void* target, DBTag tag, word length) const {
  const dword position = search_entry(tag);
  return is_found(tag, position) && select(target, position, length);
}

bool Database::select(void* target, dword index, word length) const {
  if (index >= p_nb_entry || p_entry_list[index].dataobj == nullptr) return false;
  p_entry_list[index].dataobj->read(target, length);
  return true;
}

void Database::release_slot(dword index) {
  release_data(p_entry_list[index].dataobj);
  mark_free(&p_entry_list[index], DBTag::default_number);
}

bool Database::remove(dword index) {
  if (index >= p_nb_entry) return false;
  release_slot(index);
  close_gap(p_entry_list, index, p_nb_entry, p_list_size, p_equal_tags);
  --p_nb_entry;
  return true;
}

bool Database::remove(DBTag tag) {
  const dword position = search_entry(tag);
  return is_found(tag, position) && remove(position);
}

word Database::entry_length(DBTag tag) const {
  const dword position = search_entry(tag);
  return is_found(tag, position) ? entry_length(position) : 0;
}

word Database::entry_length(dword index) const {
  if (index >= p_nb_entry || p_entry_list[index].dataobj == nullptr) return 0;
  return p_entry_list[index].dataobj->length();
}

byte Database::entry_table_tag(dword index) const {
  return index < p_nb_entry ? p_entry_list[index].tag.table() : DBTag::free_table;
}

DBTag Database::get_tag(dword index) const {
  return index < p_list_size ? p_entry_list[index].tag : DBTag();
}

void Database::debug() const {
  std::fputs("Entry | Table | Source | Key   | Data Length\n", stdout);
  // Formatted here and written in large blocks: a listing of a million
  // lines should cost little more than its bytes.
  char block[1 << 16];
  char* out = block;
  IndexText index;
  for (dword i = 0; i < p_nb_entry; ++i, index.next()) {
    if (out > block + sizeof block - listing_line_max) {
      std::fwrite(block, 1, static_cast<std::size_t>(out - block), stdout);
      out = block;
    }
    const DBTag tag = p_entry_list[i].tag;
    *out++ = ' ';
    out = index.put(out);
    out = put_text(out, " |   ");
    out = put_byte(out, tag.table());
    out = put_text(out, " |    ");
    out = put_byte(out, tag.source());
    out = put_text(out, " | ");
    out = put_number(out, tag.key(), 5);
    out = put_text(out, " | ");
    out = put_number(out, entry_length(i), 4);
    *out++ = '\n';
  }
  std::fwrite(block, 1, static_cast<std::size_t>(out - block), stdout);
}
