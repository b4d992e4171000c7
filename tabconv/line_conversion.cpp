// One data line of a text table into its record and its messages.
#include "tabconv/line_conversion.h"

#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "tabconv/line_check.h"
#include "tabconv/value_check.h"
#include "texttable/console.h"
#include "texttable/plain_scan.h"
#include "texttable/splitter.h"
#include "texttable/value_encoding.h"
#include "texttable/word_scan.h"

namespace {

namespace msg {
constexpr char short_line[] = "- Line %" PRIu64 ": %d values, %d fields expected\n";
constexpr char more_short_lines[] = "- %" PRIu64 " more short lines\n";
constexpr char warn_value[] = "field %d (%s): %s stored as %s\n";
constexpr char warn_name_inside[] = "field %d (%s): %s holds the constant %s, stored as %s\n";
constexpr char warn_constant_text[] = "field %d (%s): constant %s is %s, stored as %s\n";
constexpr char warn_cut[] = "field %d (%s): %s cut to %d bytes\n";
constexpr char warn_cut_character[] =
    "field %d (%s): %s cut to %d bytes, inside a UTF-8 character\n";
constexpr char warn_comment[] = "begins with // but is a data line\n";
constexpr char warn_extra[] = "%d values, %d fields: the last %d ignored\n";
constexpr char debug_first_value[] = "\n%d:%s";
constexpr char debug_value[] = "| %d:%s ";
}  // namespace msg

// The next value at or after p, skipping a run of separators as the
// splitting does; nullptr when only the line end is left, which is no value.
inline const char* next_value(const char* p) {
  while (*p == ';') ++p;
  if (*p == '\0' || (p[0] == '\n' && p[1] == '\0')) return nullptr;
  return p;
}

// The first ';' at or after p, or line_end: eight bytes at a time, without
// a branch on where in a word it is. Words may reach into the slack.
inline const char* value_end(const char* p, const char* line_end) {
  for (;; p += 8) {
    const std::uint64_t marks = byte_marks(load_word(p), ';');
    if (marks != 0 || line_end - p < 8) {
      const char* found = p + first_marked_byte(marks);
      return found < line_end ? found : line_end;
    }
  }
}

// Four bytes whatever the width: the next field, or the slack after the
// record, takes the ones past it.
inline void put_bits(std::uint32_t bits, unsigned char* out) {
  out[0] = static_cast<unsigned char>(bits);
  out[1] = static_cast<unsigned char>(bits >> 8);
  out[2] = static_cast<unsigned char>(bits >> 16);
  out[3] = static_cast<unsigned char>(bits >> 24);
}

// STRING values are never substituted. Returns the end of the value, its
// separator or the end of the line, as number_value() does. The text goes
// out a word at a time: reads reach into the slack after the line, writes
// up to seven bytes past the field, taken as with put_bits().
inline void copy_text(std::uint32_t size, const char* text, const char* end, unsigned char* out) {
  const std::size_t length = static_cast<std::size_t>(end - text);
  const std::size_t kept = length < size ? length : size;
  for (std::size_t i = 0; i < kept; i += 8) store_word(out + i, load_word(text + i));
  // The same words of a long field's empty rest, cleared at once.
  constexpr std::size_t long_rest = 256;
  if (size - kept >= long_rest) {
    std::memset(out + kept, 0, (size - kept) / 8 * 8 + 8);
    return;
  }
  for (std::size_t i = kept; i <= size; i += 8) store_word(out + i, 0);
}

inline const char* put_string(std::uint32_t size, const char* text, const char* line_end,
                              unsigned char* out) {
  const char* end = value_end(text, line_end);
  copy_text(size, text, end, out);
  return end;
}

// Reads the number at text. Returns the end of the value.
template <typename t_number>
inline const char* number_value(bool real, const char* text, const char* line_end,
                                t_number* number) {
  if (real) {
    double value = 0.0;
    const char* end = read_short_double(text, &value);
    if (end != nullptr) {
      number->bits = float_field_bits(static_cast<float>(value));
      number->plain = true;
      return end;
    }
  }
  const char* stop = nullptr;
  bool read_plain = true;
  if (real) {
    number->bits = float_field_bits(static_cast<float>(read_double(text, &stop, &read_plain)));
  } else {
    number->integer = read_long(text, &stop, &number->digits);
    number->bits = static_cast<std::uint32_t>(clamp_long(number->integer));
  }
  if (*stop != ';') stop = skip_spaces(stop);
  number->plain = read_plain && (*stop == ';' || *stop == '\0');
  return number->plain ? stop : value_end(stop, line_end);
}

// The first character of a UTF-8 sequence is never 10xxxxxx.
bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Spaces, then a sign, if any: where the digits start, and whether the
// value is negative.
inline const char* number_start(const char* text, bool* negative) {
  const char* p = text + leading_spaces(text);
  *negative = *p == '-';
  return p + (*negative || *p == '+');
}

// Powers of ten up to the digits of a word, exact as integers.
constexpr std::uint64_t word_power_of_ten[] = {1,      10,      100,      1000,     10000,
                                               100000, 1000000, 10000000, 100000000};

// The short way's integer: spaces, a sign, then one to eight digits up to
// end, the value's ';'. Returns false for any other text.
inline bool plain_integer(const char* text, const char* end, std::int64_t* value) {
  bool negative = false;
  const char* p = number_start(text, &negative);
  const std::ptrdiff_t length = end - p;
  const std::uint64_t digits = digit_word(p);
  const unsigned to_top = bytes_to_top(length);
  const bool plain = static_cast<std::size_t>(length - 1) < 8 && all_digits(digits, to_top);
  const std::int64_t magnitude = top_digits_value(digits << to_top);
  // Without a branch: half the values of a signed field may be negative.
  const std::int64_t sign = -static_cast<std::int64_t>(negative);
  *value = (magnitude ^ sign) - sign;
  return plain;
}

// plain_real() for at most eight digits in all, the point taken out of the
// word so that one reading gives the mantissa; false for any other text,
// which plain_real() reads. "845.60;" has 3 whole digits: the word keeps its
// 3 lowest bytes and takes the rest from the word one byte further, giving
// "84560;", whose 5 digits read 84560, divided by 10^2 as plain_real()
// divides: the same mantissa and power, so the same double.
inline bool short_real(const char* p, const char* end, bool negative, double* value) {
  const std::uint64_t text = load_word(p);
  const int whole = digit_count(text_digits(text));
  const char* point = p + whole;
  const bool fraction = point != end;
  const std::ptrdiff_t places = fraction ? end - point - 1 : 0;
  const std::ptrdiff_t count = whole + places;
  // The whole digits as they are, the ones after the point a byte lower.
  const std::uint64_t below_point =
      whole == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * whole)) - 1;
  const std::uint64_t joined =
      text_digits((text & below_point) | (load_word(p + 1) & ~below_point));
  const unsigned to_top = bytes_to_top(count);
  const bool plain = (!fraction || *point == '.') && static_cast<std::size_t>(count - 1) < 8 &&
                     all_digits(joined, to_top);
  const double read =
      static_cast<double>(top_digits_value(joined << to_top)) / exact_power_of_ten[places & 15];
  *value = negative ? -read : read;
  return plain;
}

// The short way's FLOAT, as read_short_double() reads it: spaces, a sign,
// digits with an optional fraction up to end, the value's ';', at most eight
// before and after the point each and fifteen in all. Returns false for any
// other text. Dividing by 1 changes no value, so a number without a
// fraction takes the same division.
inline bool plain_real(const char* text, const char* end, double* value) {
  constexpr std::ptrdiff_t max_digits = 15;
  bool negative = false;
  const char* p = number_start(text, &negative);
  if (short_real(p, end, negative, value)) return true;
  const std::uint64_t whole_digits = digit_word(p);
  const int whole = digit_count(whole_digits);
  const char* point = p + whole;
  const std::ptrdiff_t places = point == end ? 0 : end - point - 1;
  const std::uint64_t fraction_digits = digit_word(point + 1);
  const bool fraction = point == end || (*point == '.' && places >= 0 && places <= 8 &&
                                         digit_count(fraction_digits) >= places);
  const bool plain = fraction && whole + places >= 1 && whole + places <= max_digits;
  const int shown = plain ? static_cast<int>(places) : 0;
  const std::uint64_t mantissa = digits_value(whole_digits, whole) * word_power_of_ten[shown] +
                                 digits_value(fraction_digits, shown);
  const double read = static_cast<double>(mantissa) / exact_power_of_ten[shown];
  *value = negative ? -read : read;
  return plain;
}

#if defined(TABTOOLS_INTEGER_PAIRS)
// A plain FLOAT of at most 7 bytes before its point and 8 after it, both
// sides with digits: spaces, a sign, digits, '.', digits, up to end, the
// value's ';'; the 8 bytes before its point readable. Its two runs of
// digits are read as a pair. Returns false for any other text, *value then
// unspecified, else the double that plain_real() reads.
[[gnu::always_inline]] inline bool plain_decimal(const char* text, const char* end,
                                                 double* value) {
  const int whole = first_marked_byte(byte_marks(load_word(text), '.'));
  const char* const point = text + whole;
  const std::ptrdiff_t places = end - point - 1;
  if (whole == 0 || whole == 8 || static_cast<std::size_t>(places - 1) >= 8) return false;
  // The whole digits reach the point, the fraction is digits alone.
  const s_digit_pair pair = digit_pair<e_digit_pair::decimal>(point, whole, end, places);
  const bool plain = pair.wrong == 0;
  const std::uint64_t mantissa = static_cast<std::uint64_t>(pair.value[0]) *
                                     word_power_of_ten[places] +
                                 static_cast<std::uint64_t>(pair.value[1]);
  const double read = static_cast<double>(mantissa) / exact_power_of_ten[places];
  *value = pair.negative ? -read : read;
  return plain;
}
#endif

// A plain value of an integer field in [text, end): true with the bits it
// stores; false for any other value, and for one that gets a warning.
inline bool plain_integer_bits(const s_stored_range& range, const char* text, const char* end,
                               std::uint32_t* bits) {
  std::int64_t value = 0;
  const bool plain = plain_integer(text, end, &value);
  *bits = static_cast<std::uint32_t>(value);
  return plain && range.holds(value);
}

// The same for a FLOAT field, whose text has readable bytes from readable on.
[[gnu::always_inline]] inline bool plain_float_bits(const char* readable, const char* text,
                                                    const char* end, std::uint32_t* bits) {
  double value = 0.0;
  bool plain = false;
#if defined(TABTOOLS_INTEGER_PAIRS)
  plain = text - readable >= 8 && plain_decimal(text, end, &value);
#else
  (void)readable;
#endif
  if (!plain) plain = plain_real(text, end, &value);
  *bits = float_field_bits(static_cast<float>(value));
  return plain && !float_bits_suspect(*bits);
}

// Two integer fields in a row, [text, end0) and (end0, end1), each end a
// ';', with readable bytes from readable on: true with the bits they store;
// false for any other values, and for ones that get a warning.
[[gnu::always_inline]] inline bool plain_integer_pair_bits(const s_stored_range& range0,
                                                           const s_stored_range& range1,
                                                           const char* readable,
                                                           const char* text, const char* end0,
                                                           const char* end1,
                                                           std::uint32_t bits[2]) {
#if defined(TABTOOLS_INTEGER_PAIRS)
  std::int64_t value0 = 0;
  std::int64_t value1 = 0;
  if (end0 - readable >= 8 &&
      plain_integer_pair(end0, end0 - text, end1, end1 - end0 - 1, &value0, &value1) &&
      range0.holds(value0) && range1.holds(value1)) {
    bits[0] = static_cast<std::uint32_t>(value0);
    bits[1] = static_cast<std::uint32_t>(value1);
    return true;
  }
#else
  (void)readable;
#endif
  return plain_integer_bits(range0, text, end0, &bits[0]) &&
         plain_integer_bits(range1, end0 + 1, end1, &bits[1]);
}

}  // namespace

s_line_messages::s_line_messages()
    : short_lines(msg::more_short_lines) {}

bool LineConversion::prepare() {
  for (int i = 0; i < p_schema.nb_field; ++i) {
    const s_field& field = p_schema.field[i];
    s_slot& slot = p_slot[i];
    slot.kind = field.type == type_string  ? e_kind::text
                : field.type == type_float ? e_kind::real
                                           : e_kind::integer;
    slot.size = static_cast<std::uint32_t>(field.size);
    slot.width = field_width(field);
    const s_integer_range range = integer_range(field.type);
    slot.range = {range.low, static_cast<std::uint64_t>(range.high - range.low)};
  }
  for (int i = 0; i + 1 < p_schema.nb_field; ++i) {
    if (p_slot[i].kind != e_kind::integer || p_slot[i + 1].kind != e_kind::integer) continue;
    p_slot[i].paired = true;
    ++i;
  }
  for (int i = 0; i < p_schema.nb_string; ++i) {
    const char* text = p_schema.constr[i].value;
    p_constant_integer[i] = static_cast<std::uint32_t>(text_to_long(text));
    p_constant_float[i] = float_field_bits(text_to_float(text));
    const char* end = text + std::strlen(text);
    for (int type = 0; type < type_string; ++type) {
      if (number_as_written(type, text, end)) p_constant_as_written[i] |= 1u << type;
    }
  }
  if (!p_matcher.build(p_schema)) return false;
  p_plain = exact_double_operations && !p_matcher.numeric_names();
  return true;
}

// The short way, for a line of plain values: numbers as plain_integer() and
// plain_real() read them, texts that fit their fields, one ';' after each
// value and nothing after the last but the line feed. No constant can take
// the place of such a value and no warning is due, so the record is the one
// convert_line() writes. Returns false for any other line, the record
// unfinished. The bytes from readable on, the line's start or before it,
// may be read: two integer fields in a row, and a FLOAT's two runs of
// digits, are read as one pair where the 8 bytes before each lie there.
template <typename t_separators>
[[gnu::always_inline]] inline bool LineConversion::convert_plain(
    const char* readable, const char* line, const char* line_end, t_separators separators,
    unsigned char* out) const {
  if (line[0] == '/' && line[1] == '/') return false;
  const char* p = line;
  // What a field needs is read before its bytes are put: they may alias the
  // schema.
  const s_slot* const last = p_slot + p_schema.nb_field;
  for (const s_slot* slot = p_slot; slot != last; ++slot) {
    const e_kind kind = slot->kind;
    const std::uint32_t width = slot->width;
    const char* end = separators.next();
    if (end == line_end) return false;
    if (kind == e_kind::text) {
      const std::uint32_t size = slot->size;
      if (end == p || static_cast<std::size_t>(end - p) > size) return false;
      copy_text(size, p, end, out);
    } else if (slot->paired) {
      const std::uint32_t next_width = slot[1].width;
      const char* next_end = separators.next();
      std::uint32_t bits[2] = {0, 0};
      if (next_end == line_end ||
          !plain_integer_pair_bits(slot->range, slot[1].range, readable, p, end, next_end, bits)) {
        return false;
      }
      put_bits(bits[0], out);
      put_bits(bits[1], out + width);
      out += next_width;
      end = next_end;
      ++slot;
    } else {
      std::uint32_t bits = 0;
      const bool plain = kind == e_kind::real ? plain_float_bits(readable, p, end, &bits)
                                              : plain_integer_bits(slot->range, p, end, &bits);
      if (!plain) return false;
      put_bits(bits, out);
    }
    p = end + 1;
    out += width;
  }
  return p == line_end || (p + 1 == line_end && *p == '\n');
}

// The constant whose name occurs in [text, end) takes the value's place:
// returns its index, or -1 leaving *bits as they are.
int LineConversion::substitute(e_kind kind, const char* text, const char* end,
                               std::uint32_t* bits) const {
  const int constant = p_matcher.find(text, end);
  if (constant >= 0) {
    *bits = kind == e_kind::real ? p_constant_float[constant] : p_constant_integer[constant];
  }
  return constant;
}

// The values as the splitting finds them, each cut for its echo and then
// restored: the conversion reads the line whole.
void LineConversion::echo_values(char* line, std::FILE* echo) const {
  char* p = line;
  for (int i = 0; i < p_schema.nb_field; ++i) {
    p = const_cast<char*>(next_value(p));
    if (p == nullptr) return;
    char* end = p + std::strcspn(p, ";");
    const char kept = *end;
    *end = '\0';
    say(echo, i == 0 ? msg::debug_first_value : msg::debug_value, i, p);
    *end = kept;
    p = end;
  }
}

// Returns false for a line short of values; its record is dropped. What
// the loop reads of the pass is held in locals: the record's bytes may alias
// anything, and would make the compiler read it again after every store.
// The warnings' checks are compiled in only where warn is true.
template <bool warn>
bool LineConversion::convert_line(char* line, std::size_t length, s_lane* lane,
                                  int* nb_value) const {
  if (warn) check_line_start(line, lane);
  const char* const line_end = line + length;
  const bool search = p_schema.nb_string != 0;
  const bool search_plain = search && p_matcher.numeric_names();
  const s_slot* const first = p_slot;
  const s_slot* const last = p_slot + p_schema.nb_field;
  const char* p = line;
  unsigned char* out = lane->records + lane->used;
  for (const s_slot* slot = first; slot != last; ++slot) {
    const char* const separator = p;
    p = next_value(p);
    // More than the one separator after the last value, or one at the start.
    if (warn && p != nullptr && p - separator > (slot == first ? 0 : 1)) {
      warn_skipped(p_schema, static_cast<int>(slot - first), p, *lane->lines, lane->warnings);
    }
    if (p == nullptr) {
      *nb_value = static_cast<int>(slot - first);
      return false;
    }
    const s_slot field = *slot;
    if (field.kind == e_kind::text) {
      const char* end = put_string(field.size, p, line_end, out);
      if (warn && static_cast<std::size_t>(end - p) > field.size) {
        check_string(static_cast<int>(slot - first), p, end, lane);
      } else if (warn && end == line_end && end[-1] == '\n') {
        warn_line_feed(p_schema, static_cast<int>(slot - first), p, end, *lane->lines,
                       lane->warnings);
      }
      p = end;
    } else {
      s_number number{0, 0, true, true};
      const char* end = number_value(field.kind == e_kind::real, p, line_end, &number);
      std::uint32_t bits = number.bits;
      int constant = -1;
      if (search && (!number.plain || search_plain)) constant = substitute(field.kind, p, end, &bits);
      if (warn) {
        check_number(static_cast<int>(slot - first), p, end, number, constant, bits, lane);
      }
      put_bits(bits, out);
      p = end;
    }
    out += field.width;
  }
  if (warn) check_extra_values(p, lane);
  lane->used += p_schema.entry_size;
  ++lane->count;
  return true;
}

// The record of the plain line at text into out: the line's length, or 0.
[[gnu::always_inline]] inline std::size_t LineConversion::plain_line(
    const char* readable, const char* text, const char* end, unsigned char* out) const {
  const s_line_marks marks = line_marks(text);
  if (marks.feeds == 0) return long_plain_line(readable, text, end, out);
  if (is_end_line(text)) return 0;
  const std::size_t length = static_cast<std::size_t>(first_set_bit(marks.feeds)) + 1;
  const char* const line_end = text + length;
  if (line_end > end) return 0;
  const std::uint64_t before_feed = (marks.feeds & (0 - marks.feeds)) - 1;
  const SeparatorBits separators(text, line_end, marks.separators & before_feed);
  return convert_plain(readable, text, line_end, separators, out) ? length : 0;
}

// A line past the first block: its line feed in the blocks after it that
// lie before end.
std::size_t LineConversion::long_plain_line(const char* readable, const char* text,
                                            const char* end, unsigned char* out) const {
  for (std::size_t block = 1; block < ahead_blocks; ++block) {
    const char* const at = text + block * ahead_bytes;
    if (end - at < static_cast<std::ptrdiff_t>(ahead_bytes)) return 0;
    const std::uint64_t feeds = line_marks(at).feeds;
    if (feeds == 0) continue;
    const char* const line_end = at + first_set_bit(feeds) + 1;
    if (is_end_line(text)) return 0;
    const bool plain =
        convert_plain(readable, text, line_end, SeparatorScan(text, line_end), out);
    return plain ? static_cast<std::size_t>(line_end - text) : 0;
  }
  return 0;
}

// Up to most plain lines from *p on, each of them within ahead_bytes of
// end at least, their records from out on: the lines converted, *p after
// them. The count and the place stay in registers: the records' bytes may
// alias the lane.
std::size_t LineConversion::plain_lines(const char* readable, const char** p, const char* end,
                                        unsigned char* out, std::size_t most) const {
  const std::size_t entry_size = p_schema.entry_size;
  const char* at = *p;
  std::size_t done = 0;
  while (done < most && end - at >= static_cast<std::ptrdiff_t>(ahead_bytes)) {
    const std::size_t length = plain_line(readable, at, end, out);
    if (length == 0) break;
    out += entry_size;
    at += length;
    ++done;
  }
  *p = at;
  return done;
}

std::size_t LineConversion::convert_ahead(const char* text, const char* end, s_lane* lane,
                                          AheadRoom* room, std::uint64_t* lines) const {
  *lines = 0;
  // Without fields a blank line would pass as plain.
  if (!p_plain || p_schema.nb_field == 0) return 0;
  const char* p = text;
  while (end - p >= static_cast<std::ptrdiff_t>(ahead_bytes)) {
    const std::size_t most = room->records();
    if (most == 0) break;
    const std::size_t done = plain_lines(text, &p, end, lane->records + lane->used, most);
    lane->used += done * p_schema.entry_size;
    lane->count += done;
    *lines += done;
    // A line that is not plain, or the end of the bytes.
    if (done < most) break;
  }
  return static_cast<std::size_t>(p - text);
}

void LineConversion::convert(s_lane* lane, std::FILE* echo) const {
  char* line = lane->lines->line();
  if (is_blank(line)) return;
  if (echo != nullptr) echo_values(line, echo);
  const std::size_t length = lane->lines->length();
  const char* const line_end = line + length;
  if (p_plain && convert_plain(line, line, line_end, SeparatorScan(line, line_end),
                               lane->records + lane->used)) {
    lane->used += p_schema.entry_size;
    ++lane->count;
    return;
  }
  int nb_value = 0;
  const bool converted = p_warn ? convert_line<true>(line, length, lane, &nb_value)
                                : convert_line<false>(line, length, lane, &nb_value);
  if (!converted) {
    lane->short_lines->add(msg::short_line, lane->lines->line_number(), nb_value,
                           static_cast<int>(p_schema.nb_field));
  }
}

// ---- Warnings ----

void LineConversion::check_line_start(const char* line, s_lane* lane) const {
  if (line[0] == '/' && line[1] == '/') {
    lane->warnings->warn(lane->lines->line_number(), 0, msg::warn_comment);
  }
}

// p is where the last field's value ended. White space alone after the
// last separator is no lost value.
void LineConversion::check_extra_values(const char* p, s_lane* lane) const {
  int extra = 0;
  for (p = next_value(p); p != nullptr; p = next_value(p)) {
    const char* end = p + std::strcspn(p, ";");
    if (skip_spaces(p) != end) ++extra;
    p = end;
  }
  if (extra == 0) return;
  const int fields = p_schema.nb_field;
  lane->warnings->warn(lane->lines->line_number(), 0, msg::warn_extra, fields + extra, fields,
                       extra);
}

// A text longer than its field, so cut.
void LineConversion::check_string(int field, const char* text, const char* end,
                                  s_lane* lane) const {
  const s_field& declared = p_schema.field[field];
  // Only the line feed of a line without a final ';' was cut: stored as written.
  if (end - text == declared.size + 1 && end[-1] == '\n') return;
  if (!lane->warnings->wants()) return lane->warnings->count_one();
  const s_value_texts texts(declared, text, end);
  const int size = static_cast<int>(declared.size);
  const char* format = continues_character(text[size]) ? msg::warn_cut_character : msg::warn_cut;
  lane->warnings->warn(lane->lines->line_number(), column_of(text, *lane->lines), format, field + 1,
                       texts.type, texts.shown, size);
}

// The plain cases pass on what the conversion found; only the others are
// read again for a closer look.
void LineConversion::check_number(int field, const char* text, const char* end,
                                  const s_number& number, int constant, std::uint32_t bits,
                                  s_lane* lane) const {
  const int type = p_schema.field[field].type;
  if (constant >= 0) {
    warn_constant(field, text, end, constant, bits, lane);
  } else if (type == type_float) {
    if (!number.plain || float_bits_suspect(bits)) {
      if (!number_as_written(type, text, end)) warn_value(field, text, end, bits, lane);
    }
  } else if (!number.plain || !number.digits || !integer_fits(type, number.integer)) {
    warn_value(field, text, end, bits, lane);
  }
}

void LineConversion::warn_value(int field, const char* text, const char* end, std::uint32_t bits,
                                s_lane* lane) const {
  if (!lane->warnings->wants()) return lane->warnings->count_one();
  const s_value_texts texts(p_schema.field[field], text, end, bits);
  lane->warnings->warn(lane->lines->line_number(), column_of(text, *lane->lines), msg::warn_value,
                       field + 1, texts.type, texts.shown, texts.stored);
}

// A constant took the value's place: the value should be exactly its name,
// and its text a number the field stores as written.
void LineConversion::warn_constant(int field, const char* text, const char* end, int constant,
                                   std::uint32_t bits, s_lane* lane) const {
  const s_field& declared = p_schema.field[field];
  const s_constr& used = p_schema.constr[constant];
  const char* name = skip_spaces(text);
  while (end > name && white_space.separates(end[-1])) --end;
  const std::size_t length = std::strlen(used.str);
  const bool whole =
      static_cast<std::size_t>(end - name) == length && std::memcmp(name, used.str, length) == 0;
  const bool as_written = (p_constant_as_written[constant] >> declared.type & 1u) != 0;
  if (whole && as_written) return;
  if (!lane->warnings->wants()) return lane->warnings->count_one();
  const s_value_texts texts(declared, text, end, bits);
  const std::uint64_t line = lane->lines->line_number();
  const std::size_t column = column_of(text, *lane->lines);
  if (!whole) {
    lane->warnings->warn(line, column, msg::warn_name_inside, field + 1, texts.type, texts.shown,
                         used.str, texts.stored);
  } else {
    lane->warnings->warn(line, column, msg::warn_constant_text, field + 1, texts.type, used.str,
                         used.value, texts.stored);
  }
}
