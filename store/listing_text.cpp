// The listing's lines: texts kept from line to line, digits two at a time.
#include "store/listing_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>


namespace {

// "00" to "99".
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::size_t middle_size = 20;

std::size_t digit_count(dword value) {
  std::size_t count = 1;
  for (dword limit = 10; count < 10 && value >= limit; limit *= 10) ++count;
  return count;
}

// Writes value in decimal, right-aligned in width columns (at most 8); a
// wider value takes the room it needs, as printf's field widths do. May
// write spaces up to 8 bytes past out.
char* put_number(char* out, dword value, std::size_t width) {
  const std::size_t count = digit_count(value);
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

// A value below 100,000 right-aligned in five columns, then " | ": eight
// bytes. The leading zeros become spaces.
void put_key(char* out, dword value) {
  const dword rest = value % 10000;
  out[0] = static_cast<char>('0' + value / 10000);
  std::memcpy(out + 1, digit_pairs + rest / 100 * 2, 2);
  std::memcpy(out + 3, digit_pairs + rest % 100 * 2, 2);
  std::memcpy(out + 5, " | ", 3);
  if (value < 10000) out[0] = ' ';
  if (value < 1000) out[1] = ' ';
  if (value < 100) out[2] = ' ';
  if (value < 10) out[3] = ' ';
}

// Numbers held as the text of their bytes, the first in the lowest bits,
// whatever the host's order.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool host_big_endian = true;
#else
constexpr bool host_big_endian = false;
#endif

// The digits of "00" to "99" as a number.
std::uint64_t pair_bits(dword value) {
  std::uint16_t pair = 0;
  std::memcpy(&pair, digit_pairs + value * 2, 2);
  return host_big_endian ? std::uint64_t{static_cast<std::uint16_t>(pair << 8 | pair >> 8)} : pair;
}

// The eight bytes put_key writes for a key from 100 on, but its last two
// digits (zero bits), as a number, the first byte in the lowest bits: a
// line's key columns changed in a register, never in memory that a line's
// copy would read back at once.
std::uint64_t key_columns(word key) {
  const dword rest = key % 10000;
  const std::uint64_t high = key < 10000 ? ' ' : '0' + key / 10000;
  const std::uint64_t middle = key < 1000 ? ' ' | std::uint64_t{'0' + rest / 100} << 8 : pair_bits(rest / 100);
  return high | middle << 8 | std::uint64_t{' '} << 40 | std::uint64_t{'|'} << 48 | std::uint64_t{' '} << 56;
}

// Writes the eight bytes of text, the lowest first.
void put_text(char* out, std::uint64_t text) {
  if (host_big_endian) text = __builtin_bswap64(text);
  std::memcpy(out, &text, sizeof text);
}

// "  0" to "255" in three columns.
char* put_byte(char* out, byte value) {
  out[0] = value >= 100 ? static_cast<char>('0' + value / 100) : ' ';
  out[1] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
  out[2] = static_cast<char>('0' + value % 10);
  return out + 3;
}

}  // namespace

char* ListingText::put_index(char* out, dword index) {
  // Below 10,000 the index fills its four columns alone; above, four
  // digits follow the kept text of index / 10000.
  if (index < 10000) return put_number(out, index, 4);
  const dword high = index / 10000;
  if (high != p_high || p_high_count == 0) {
    p_high = high;
    p_high_count = static_cast<std::size_t>(put_number(p_high_text, high, 1) - p_high_text);
  }
  const dword low = index % 10000;
  std::memcpy(out, p_high_text, 8);
  out += p_high_count;
  std::memcpy(out, digit_pairs + low / 100 * 2, 2);
  std::memcpy(out + 2, digit_pairs + low % 100 * 2, 2);
  return out + 4;
}

void ListingText::keep_middle(DBTag tag) {
  p_ids = tag.number() >> 16;
  char* out = p_middle;
  std::memcpy(out, " |   ", 5);
  out = put_byte(out + 5, tag.table());
  std::memcpy(out, " |    ", 6);
  out = put_byte(out + 6, tag.source());
  std::memcpy(out, " | ", 3);
}

void ListingText::keep_length(word length) {
  p_length = length;
  char* end = put_number(p_length_text, length, 4);
  *end++ = '\n';
  p_length_count = static_cast<std::size_t>(end - p_length_text);
}

char* ListingText::form_line(char* out, dword index, DBTag tag, word length) {
  if (tag.number() >> 16 != p_ids) keep_middle(tag);
  if (length != p_length) keep_length(length);
  char* line = p_line;
  *line++ = ' ';
  line = put_index(line, index);
  p_index_end = static_cast<std::size_t>(line - p_line);
  std::memcpy(line, p_middle, middle_size);
  put_key(line + middle_size, tag.key());
  p_key_end = p_index_end + middle_size + 5;
  line += middle_size + 8;
  std::memcpy(line, p_length_text, 8);
  p_line_size = static_cast<std::size_t>(line - p_line) + p_length_count;
  // From 100 on the last two digits are digits, not spaces; keys from
  // 65,500 on would count on into the next source.
  const word key = tag.key();
  p_countable = index >= 100 && key >= 100 && key < 65500;
  p_index_base = index - index % 100;
  p_tag_base = tag.number() - key % 100;
  std::memcpy(out, p_line, sizeof p_line);
  return out + p_line_size;
}

char* ListingText::put_line(char* out, dword index, DBTag tag, word length) {
  const dword index_low = index - p_index_base;
  const dword key_low = tag.number() - p_tag_base;
  if (!p_countable || index_low >= 100 || key_low >= 100 || length != p_length) {
    return form_line(out, index, tag, length);
  }
  std::memcpy(out, p_line, sizeof p_line);
  std::memcpy(out + p_index_end - 2, digit_pairs + index_low * 2, 2);
  std::memcpy(out + p_key_end - 2, digit_pairs + key_low * 2, 2);
  return out + p_line_size;
}

dword ListingText::nb_next(dword index, DBTag tag) const {
  if (!p_countable) return 0;
  const dword index_low = index - p_index_base;
  const dword key_low = tag.number() - p_tag_base;
  if (index_low >= 99 || key_low >= 99) return 0;
  return 99 - (index_low > key_low ? index_low : key_low);
}

char* ListingText::put_next(char* out, dword index, DBTag tag, dword count) const {
  // A copy of its own, which the writes to out cannot touch: it stays in
  // registers over the run.
  char line[sizeof p_line];
  std::memcpy(line, p_line, sizeof line);
  const std::size_t size = p_line_size;
  char* const index_digits = out + p_index_end - 2;
  char* const key_digits = out + p_key_end - 2;
  const dword index_low = index - p_index_base;
  const dword key_low = tag.number() - p_tag_base;
  for (dword i = 0; i < count; ++i) {
    std::memcpy(out + i * size, line, sizeof line);
    std::memcpy(index_digits + i * size, digit_pairs + (index_low + i) * 2, 2);
    std::memcpy(key_digits + i * size, digit_pairs + (key_low + i) * 2, 2);
  }
  return out + count * size;
}

// A key of the table and source of the last line converted, from 100 and
// below 65,500: the text of its columns but its last two digits, held in
// *key_text, then gives the keys of its hundred.
bool ListingText::move_key(dword tag, std::uint64_t* key_text, dword* tag_base) const {
  const word key = static_cast<word>(tag);
  if (tag >> 16 != p_ids || key < 100 || key >= 65500) return false;
  *key_text = key_columns(key);
  *tag_base = tag - key % 100;
  return true;
}

// The lines after the last one put, from index on, as long as they keep
// its table, source and length and its index's hundreds: the last line
// converted with the last two digits of the index written over, and the
// key's columns, from the text of its hundred, which moves with the key.
// How many are written goes to *done.
char* ListingText::put_keys(char* out, dword index, const dword* tags, dword count, dword* done) {
  *done = 0;
  const dword index_low = index - p_index_base;
  if (p_index_base < 100 || index_low >= 100 || count == 0) return out;
  count = std::min(count, 100 - index_low);
  dword tag_base = p_tag_base;
  std::uint64_t key_text = key_columns(static_cast<word>(tag_base));
  if (!p_countable && !move_key(tags[0], &key_text, &tag_base)) return out;
  char line[sizeof p_line];
  std::memcpy(line, p_line, sizeof line);
  const std::size_t size = p_line_size;
  const std::size_t index_at = p_index_end - 2;
  const std::size_t key_at = p_key_end - 5;
  dword i = 0;
  for (; i < count; ++i, out += size) {
    const dword tag = tags[i];
    if (tag - tag_base >= 100 && !move_key(tag, &key_text, &tag_base)) break;
    std::memcpy(out, line, sizeof line);
    std::memcpy(out + index_at, digit_pairs + (index_low + i) * 2, 2);
    put_text(out + key_at, key_text | pair_bits(tag - tag_base) << 24);
  }
  put_text(p_line + key_at, key_text);
  p_tag_base = tag_base;
  p_countable = true;
  *done = i;
  return out;
}

char* ListingText::put_lines(char* out, dword index, const dword* tags, dword count, word length) {
  for (dword i = 0; i < count;) {
    out = put_line(out, index + i, DBTag(tags[i]), length);
    ++i;
    dword done = 0;
    out = put_keys(out, index + i, tags + i, count - i, &done);
    i += done;
  }
  return out;
}

ListingBlocks::ListingBlocks(dword nb_line) {
  std::fputs("Entry | Table | Source | Key   | Data Length\n", stdout);
  // A listing that fits the small block takes no large one.
  if (std::size_t{nb_line} * listing_line_max < sizeof p_small) return;
  p_large.reset(new (std::nothrow) char[large_block]);
  if (p_large == nullptr) return;
  p_block = p_out = p_large.get();
  p_size = large_block;
  p_room = OutputRoom::of(stdout);
}

void ListingBlocks::write_out() {
  const std::size_t size = static_cast<std::size_t>(p_out - p_block);
  p_room.ask_to(p_room.reserved() + size);
  std::fwrite(p_block, 1, size, stdout);
  p_out = p_block;
}

void ListingBlocks::make_room() {
  if (static_cast<std::size_t>(p_out - p_block) > p_size - listing_line_max) write_out();
}

dword ListingBlocks::run_room(DBTag tag) const {
  const std::size_t used = static_cast<std::size_t>(p_out - p_block) + listing_line_max;
  const std::size_t room = used < p_size ? (p_size - used) / p_line.line_size() : 0;
  return std::min(p_line.nb_next(p_index - 1, tag), static_cast<dword>(room));
}

void ListingBlocks::put(const s_Database_entry* entries, dword count) {
  for (dword i = 0; i < count;) {
    make_room();
    const s_Database_entry& first = entries[i];
    p_out = p_line.put_line(p_out, p_index, first.tag, first.length);
    ++p_index;
    ++i;
    if (i == count || entries[i].tag.number() != first.tag.number() + 1 || entries[i].length != first.length) {
      continue;
    }
    // The lines after it that count on by one, as a sorted listing has
    // them, as many as the block has room for, go in one run.
    const dword most = std::min(run_room(first.tag), count - i);
    dword run = 0;
    while (run < most && entries[i + run].tag.number() == first.tag.number() + run + 1 &&
           entries[i + run].length == first.length) {
      ++run;
    }
    if (run == 0) continue;
    p_out = p_line.put_next(p_out, p_index, DBTag(first.tag.number() + 1), run);
    p_index += run;
    i += run;
  }
}

void ListingBlocks::put_run(DBTag first, word length, dword count) {
  // A run of one line, as an archive whose keys leave gaps has them, is
  // that line alone.
  for (dword i = 0; i < count;) {
    make_room();
    const DBTag tag(first.number() + i);
    p_out = p_line.put_line(p_out, p_index, tag, length);
    ++p_index;
    if (++i == count) break;
    const dword most = std::min(run_room(tag), count - i);
    p_out = p_line.put_next(p_out, p_index, DBTag(tag.number() + 1), most);
    p_index += most;
    i += most;
  }
}

void ListingBlocks::put_tags(const dword* tags, dword count, word length) {
  for (dword i = 0; i < count;) {
    const std::size_t room = (p_size - static_cast<std::size_t>(p_out - p_block)) / listing_line_max;
    if (room == 0) {
      write_out();
      continue;
    }
    const dword nb = static_cast<dword>(std::min<std::size_t>(room, count - i));
    p_out = p_line.put_lines(p_out, p_index, tags + i, nb, length);
    p_index += nb;
    i += nb;
  }
}

void ListingBlocks::finish() { write_out(); }
