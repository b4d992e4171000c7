// The data section of a text table: one record per data line.
#include "tabconv/data_pass.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/table_format.h"
#include "tabconv/ordered_work.h"
#include "tabconv/value_check.h"
#include "texttable/chunk_reader.h"
#include "texttable/console.h"
#include "texttable/header_reader.h"
#include "texttable/splitter.h"
#include "texttable/value_encoding.h"
#include "texttable/word_scan.h"

namespace {

namespace msg {
constexpr char short_line[] = "- Line %" PRIu64 ": %d values, %d fields expected\n";
constexpr char more_short_lines[] = "- %" PRIu64 " more short lines\n";
constexpr char more_warnings[] = "- %" PRIu64 " more warnings\n";
constexpr char warn_value[] = "- Line %" PRIu64 ", field %d (%s): %s stored as %s\n";
constexpr char warn_name_inside[] =
    "- Line %" PRIu64 ", field %d (%s): %s holds the constant %s, stored as %s\n";
constexpr char warn_constant_text[] =
    "- Line %" PRIu64 ", field %d (%s): constant %s is %s, stored as %s\n";
constexpr char warn_cut[] = "- Line %" PRIu64 ", field %d (%s): %s cut to %d bytes\n";
constexpr char warn_cut_character[] =
    "- Line %" PRIu64 ", field %d (%s): %s cut to %d bytes, inside a UTF-8 character\n";
constexpr char warn_comment[] = "- Line %" PRIu64 ": begins with // but is a data line\n";
constexpr char warn_extra[] = "- Line %" PRIu64 ": %d values, %d fields: the last %d ignored\n";
constexpr char warn_records[] =
    "- %" PRIu64 " records: an archive keys at most 65536 records of one table\n";
constexpr char debug_first_value[] = "\n%d:%s";
constexpr char debug_value[] = "| %d:%s ";
constexpr char debug_data_end[] = "\n";
}  // namespace msg

// The next value at or after p, skipping a run of separators as the
// splitting does; nullptr when only the line end is left, which is no value.
inline const char* next_value(const char* p) {
  while (*p == ';') ++p;
  if (*p == '\0' || (p[0] == '\n' && p[1] == '\0')) return nullptr;
  return p;
}

inline bool is_end_line(const char* line) {
  return line[0] == '<' && std::strncmp(line, "<ENDDATA>", 9) == 0;
}

// Eight bytes at a time while no byte of them is ';'.
const char* value_end(const char* p, const char* line_end) {
  while (line_end - p >= 8 && !holds_byte(load_word(p), ';')) p += 8;
  while (p != line_end && *p != ';') ++p;
  return p;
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
inline const char* put_string(std::uint32_t size, const char* text, const char* line_end,
                              unsigned char* out) {
  const char* end = value_end(text, line_end);
  const std::size_t length = static_cast<std::size_t>(end - text);
  const std::size_t kept = length < size ? length : size;
  for (std::size_t i = 0; i < kept; i += 8) store_word(out + i, load_word(text + i));
  for (std::size_t i = kept; i <= size; i += 8) store_word(out + i, 0);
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

}  // namespace

DataPass::DataPass(const s_schema& schema, bool debug, bool warn, std::FILE* console,
                   std::size_t chunk_bytes)
    : p_schema(schema),
      p_debug(debug),
      p_warn(warn),
      p_console(console),
      p_warnings(msg::more_warnings),
      p_short_lines(msg::more_short_lines),
      p_chunk_bytes(chunk_bytes) {}

bool DataPass::prepare() {
  p_block.reset(new (std::nothrow) unsigned char[block_bytes + max_entry_bytes + record_slack]);
  if (p_block == nullptr) return false;
  p_lane.records = p_block.get();
  for (int i = 0; i < p_schema.nb_field; ++i) {
    const s_field& field = p_schema.field[i];
    s_slot& slot = p_slot[i];
    slot.kind = field.type == type_string  ? e_kind::text
                : field.type == type_float ? e_kind::real
                                           : e_kind::integer;
    slot.size = static_cast<std::uint32_t>(field.size);
    slot.width = field_width(field);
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
  return p_matcher.build(p_schema);
}

bool DataPass::flush() {
  if (p_lane.used == 0) return true;
  const bool written = p_output->write(p_block.get(), p_lane.used);
  p_lane.used = 0;
  if (!written) p_write_failed = true;
  return written;
}

bool DataPass::write_header() {
  const fs_dbtable_header header{static_cast<std::uint16_t>(p_schema.entry_size), p_schema.tableID, 0, 0, 0};
  encode_table_header(header, p_block.get());
  p_lane.used = dbt_header_size;
  return flush();
}

// The constant whose name occurs in [text, end) takes the value's place:
// returns its index, or -1 leaving *bits as they are.
int DataPass::substitute(e_kind kind, const char* text, const char* end,
                         std::uint32_t* bits) const {
  const int constant = p_matcher.find(text, end);
  if (constant >= 0) {
    *bits = kind == e_kind::real ? p_constant_float[constant] : p_constant_integer[constant];
  }
  return constant;
}

// The values as the splitting finds them, each cut for its echo and then
// restored: the conversion reads the line whole.
void DataPass::echo_values(char* line) const {
  char* p = line;
  for (int i = 0; i < p_schema.nb_field; ++i) {
    p = const_cast<char*>(next_value(p));
    if (p == nullptr) return;
    char* end = p + std::strcspn(p, ";");
    const char kept = *end;
    *end = '\0';
    say(p_console, i == 0 ? msg::debug_first_value : msg::debug_value, i, p);
    *end = kept;
    p = end;
  }
}

// Returns false for a line short of values; its record is dropped. What
// the loop reads of the pass is held in locals: the record's bytes may alias
// anything, and would make the compiler read it again after every store.
// The warnings' checks are compiled in only where warn is true.
template <bool warn>
bool DataPass::convert_line(char* line, std::size_t length, s_lane* lane) {
  if (p_debug) echo_values(line);
  if (warn) check_line_start(line, lane);
  const char* const line_end = line + length;
  const bool search = p_schema.nb_string != 0;
  const bool search_plain = search && p_matcher.numeric_names();
  const s_slot* const first = p_slot;
  const s_slot* const last = p_slot + p_schema.nb_field;
  const char* p = line;
  unsigned char* out = lane->records + lane->used;
  for (const s_slot* slot = first; slot != last; ++slot) {
    p = next_value(p);
    if (p == nullptr) {
      lane->nb_value = static_cast<int>(slot - first);
      return false;
    }
    const s_slot field = *slot;
    if (field.kind == e_kind::text) {
      const char* end = put_string(field.size, p, line_end, out);
      if (warn && static_cast<std::size_t>(end - p) > field.size) {
        check_string(static_cast<int>(slot - first), p, end, lane);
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

// A data line as the lane's reader holds it: a record, or a short line named.
void DataPass::convert_data_line(s_lane* lane) {
  char* line = lane->lines->line();
  if (is_blank(line)) return;
  const std::size_t length = lane->lines->length();
  const bool converted =
      p_warn ? convert_line<true>(line, length, lane) : convert_line<false>(line, length, lane);
  if (!converted) {
    lane->short_lines->add(msg::short_line, lane->lines->line_number(), lane->nb_value,
                           static_cast<int>(p_schema.nb_field));
  }
}

bool DataPass::run(LineReader* input, SafeFile* output) {
  p_output = output;
  p_lane.lines = input;
  if (!prepare() || !write_header()) return false;
  bool more = input->next();
  if (more && std::strncmp(input->line(), "//", 2) == 0) more = input->next();
  bool in_chunks = !p_debug && p_chunk_bytes != 0 && p_schema.entry_size != 0;
  while (more && !is_end_line(input->line())) {
    convert_data_line(&p_lane);
    if (p_lane.used >= block_bytes && !flush()) break;
    // After the first line, the rest goes on several threads if it can.
    if (in_chunks && run_chunks(input)) break;
    in_chunks = false;
    more = input->next();
  }
  if (p_debug) say(p_console, msg::debug_data_end);
  if (p_warn && p_lane.count > nb_keys_per_table) p_warnings.add(msg::warn_records, p_lane.count);
  p_warnings.print(p_console);
  if (!p_write_failed) p_short_lines.print(p_console);
  const bool whole = p_short_lines.count() == 0;
  return whole && !p_write_failed && flush() && !lines_failed(*input, p_console);
}

// ---- Chunks on several threads ----

DataPass::s_chunk::s_chunk() : warnings(msg::more_warnings), short_lines(msg::more_short_lines) {}

// Returns false, having read nothing, when no second thread or no memory
// was to be had: the caller goes on line by line.
bool DataPass::run_chunks(LineReader* input) {
  const std::size_t room = p_chunk_bytes + max_entry_bytes + record_slack;
  const std::size_t records = p_chunk_bytes / p_schema.entry_size + 1;
  for (s_chunk& chunk : p_chunks) {
    if (chunk.records == nullptr) chunk.records.reset(new (std::nothrow) unsigned char[room]);
    if (chunk.records == nullptr) return false;
    if (!p_warn) continue;
    if (chunk.marks == nullptr) chunk.marks.reset(new (std::nothrow) std::uint64_t[records]);
    if (chunk.marks == nullptr) return false;
  }
  p_input = input;
  p_stopped = false;
  if (!run_ordered(this, chunk_slots)) return false;
  // Memory ran out for a chunk that was needed.
  if (!p_stopped && p_reader->out_of_memory()) input->fail(0);
  p_reader.reset();
  return true;
}

// The reader takes the input over only once the worker threads run.
bool DataPass::produce(std::size_t slot) {
  if (!p_reader) p_reader.emplace(p_input, p_chunk_bytes);
  return p_reader->read(&p_chunks[slot].text);
}

void DataPass::convert(std::size_t slot) {
  s_chunk& chunk = p_chunks[slot];
  chunk.lines.emplace(chunk.text.text.get(), chunk.text.size, chunk.text.lines_before);
  chunk.warnings.clear();
  chunk.short_lines.clear();
  chunk.lane = s_lane{&*chunk.lines, chunk.records.get(), 0, 0, 0, &chunk.warnings,
                      &chunk.short_lines};
  chunk.pending = false;
  chunk.ended = false;
  convert_chunk_lines(&chunk);
}

// Up to the chunk's end, the end line, or a record that would not fit: that
// line is left pending.
void DataPass::convert_chunk_lines(s_chunk* chunk) {
  LineReader& lines = *chunk->lines;
  s_lane& lane = chunk->lane;
  const std::size_t entry_size = p_schema.entry_size;
  bool more = chunk->pending || lines.next();
  chunk->pending = false;
  while (more) {
    if (is_end_line(lines.line())) {
      chunk->ended = true;
      return;
    }
    if (lane.used != 0 && lane.used + entry_size > p_chunk_bytes) {
      chunk->pending = true;
      return;
    }
    const std::uint64_t count = lane.count;
    convert_data_line(&lane);
    if (p_warn && lane.count != count) chunk->marks[count] = lane.warnings->count();
    more = lines.next();
  }
}

// What a chunk's lines gave, in their order; a pending line goes on here.
// Returns false where the data pass ends.
bool DataPass::consume(std::size_t slot) {
  s_chunk& chunk = p_chunks[slot];
  for (;;) {
    s_lane& lane = chunk.lane;
    p_short_lines.take(&chunk.short_lines, chunk.short_lines.count());
    std::size_t taken = 0;
    if (!write_records(lane.records, lane.used, &taken)) {
      // Line by line, the pass would have stopped after the line of the
      // last record taken.
      const std::size_t records = taken / p_schema.entry_size;
      p_lane.count += records;
      p_warnings.take(&chunk.warnings, p_warn ? chunk.marks[records - 1] : 0);
      p_stopped = true;
      return false;
    }
    p_warnings.take(&chunk.warnings, chunk.warnings.count());
    p_lane.count += lane.count;
    lane.count = 0;
    lane.used = 0;
    if (!chunk.pending) break;
    convert_chunk_lines(&chunk);
  }
  p_stopped = true;
  if (chunk.ended) return false;
  if (chunk.lines->failed()) {
    p_input->fail(chunk.lines->nul_line());
    return false;
  }
  if (chunk.text.read_failed) {
    p_input->fail(0);
    return false;
  }
  p_stopped = false;
  return true;
}

// The records go out in the blocks the line-by-line pass writes, so that a
// failing write stops both at the same record. Returns false after a failed
// write; *taken is then the bytes of records up to the end of its block.
bool DataPass::write_records(const unsigned char* records, std::size_t size, std::size_t* taken) {
  const std::size_t entry_size = p_schema.entry_size;
  const std::size_t full_block = (block_bytes + entry_size - 1) / entry_size * entry_size;
  std::size_t at = 0;
  bool written = true;
  while (written && at < size) {
    if (p_lane.used == 0 && size - at >= full_block) {
      written = p_output->write(records + at, full_block);
      at += full_block;
      continue;
    }
    const std::size_t part = std::min(size - at, full_block - p_lane.used);
    std::memcpy(p_block.get() + p_lane.used, records + at, part);
    p_lane.used += part;
    at += part;
    if (p_lane.used >= block_bytes) written = flush();
  }
  *taken = at;
  if (!written) p_write_failed = true;
  return written;
}

// ---- Warnings ----

void DataPass::check_line_start(const char* line, s_lane* lane) const {
  if (line[0] == '/' && line[1] == '/') {
    lane->warnings->add(msg::warn_comment, lane->lines->line_number());
  }
}

// p is where the last field's value ended. White space alone after the
// last separator is no lost value.
void DataPass::check_extra_values(const char* p, s_lane* lane) const {
  int extra = 0;
  for (p = next_value(p); p != nullptr; p = next_value(p)) {
    const char* end = p + std::strcspn(p, ";");
    if (skip_spaces(p) != end) ++extra;
    p = end;
  }
  if (extra == 0) return;
  const int fields = p_schema.nb_field;
  lane->warnings->add(msg::warn_extra, lane->lines->line_number(), fields + extra, fields, extra);
}

// A text longer than its field, so cut.
void DataPass::check_string(int field, const char* text, const char* end, s_lane* lane) const {
  const s_field& declared = p_schema.field[field];
  const s_value_texts texts(declared, text, end);
  const int size = static_cast<int>(declared.size);
  const char* format = continues_character(text[size]) ? msg::warn_cut_character : msg::warn_cut;
  lane->warnings->add(format, lane->lines->line_number(), field + 1, texts.type, texts.shown, size);
}

// The plain cases pass on what the conversion found; only the others are
// read again for a closer look.
void DataPass::check_number(int field, const char* text, const char* end,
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

void DataPass::warn_value(int field, const char* text, const char* end, std::uint32_t bits,
                          s_lane* lane) const {
  const s_value_texts texts(p_schema.field[field], text, end, bits);
  lane->warnings->add(msg::warn_value, lane->lines->line_number(), field + 1, texts.type,
                      texts.shown, texts.stored);
}

// A constant took the value's place: the value should be exactly its name,
// and its text a number the field stores as written.
void DataPass::warn_constant(int field, const char* text, const char* end, int constant,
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
  const s_value_texts texts(declared, text, end, bits);
  const std::uint64_t line = lane->lines->line_number();
  if (!whole) {
    lane->warnings->add(msg::warn_name_inside, line, field + 1, texts.type, texts.shown, used.str,
                        texts.stored);
  } else {
    lane->warnings->add(msg::warn_constant_text, line, field + 1, texts.type, used.str,
                        used.value, texts.stored);
  }
}
