// The data section of a text table: one record per data line.
#include "tabconv/data_pass.h"

#include <cinttypes>
#include <cstring>

#include "texttable/console.h"
#include "texttable/header_reader.h"
#include "texttable/splitter.h"
#include "texttable/value_encoding.h"

namespace {

namespace msg {
constexpr char short_line[] = "- Line %" PRIu64 ": %d values, %d fields expected\n";
constexpr char debug_first_value[] = "\n%d:%s";
constexpr char debug_value[] = "| %d:%s ";
constexpr char debug_data_end[] = "\n";
}  // namespace msg

constexpr std::size_t header_bytes = 8;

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

// Eight bytes at a time while no byte of them is ';' (a zero byte appears
// in x - ones, under a clear high bit of x, only where x has a zero byte).
const char* value_end(const char* p, const char* line_end) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  constexpr std::uint64_t separators = ones * ';';
  while (line_end - p >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t x = word ^ separators;
    if (((x - ones) & ~x & highs) != 0) break;
    p += 8;
  }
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
// separator or the end of the line, as number_value() does.
inline const char* put_string(std::uint32_t size, const char* text, const char* line_end,
                              unsigned char* out) {
  const char* end = value_end(text, line_end);
  const std::size_t length = static_cast<std::size_t>(end - text);
  const std::size_t kept = length < size ? length : size;
  std::memcpy(out, text, kept);
  std::memset(out + kept, 0, size + 1 - kept);
  return end;
}

// Reads the number at text into *bits. The value is plain when only white
// space follows the number and the number was read as a plain decimal.
inline const char* number_value(bool real, const char* text, const char* line_end,
                                std::uint32_t* bits, bool* plain) {
  const char* stop = nullptr;
  bool read_plain = true;
  if (real) {
    *bits = float_field_bits(static_cast<float>(read_double(text, &stop, &read_plain)));
  } else {
    bool digits = false;
    *bits = static_cast<std::uint32_t>(clamp_long(read_long(text, &stop, &digits)));
  }
  if (*stop != ';') stop = skip_spaces(stop);
  *plain = read_plain && (*stop == ';' || *stop == '\0');
  return *plain ? stop : value_end(stop, line_end);
}

}  // namespace

DataPass::DataPass(const s_schema& schema, bool debug, std::FILE* console)
    : p_schema(schema), p_debug(debug), p_console(console) {}

bool DataPass::prepare() {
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
  }
  return p_matcher.build(p_schema);
}

bool DataPass::flush() {
  if (p_block_used == 0) return true;
  const bool written = p_output->write(p_block, p_block_used);
  p_block_used = 0;
  if (!written) p_write_failed = true;
  return written;
}

bool DataPass::write_header() {
  const std::uint32_t entry_size = p_schema.entry_size;
  const unsigned char header[header_bytes] = {static_cast<unsigned char>(entry_size),
                                              static_cast<unsigned char>(entry_size >> 8),
                                              p_schema.tableID, 0, 0, 0, 0, 0};
  std::memcpy(p_block, header, header_bytes);
  p_block_used = header_bytes;
  return flush();
}

// The constant whose name occurs in [text, end), if any, takes the value's
// place.
std::uint32_t DataPass::substitute(e_kind kind, const char* text, const char* end,
                                   std::uint32_t bits) const {
  const int constant = p_matcher.find(text, end);
  if (constant < 0) return bits;
  return kind == e_kind::real ? p_constant_float[constant] : p_constant_integer[constant];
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
bool DataPass::convert_line(char* line, std::size_t length) {
  if (p_debug) echo_values(line);
  const char* const line_end = line + length;
  const bool search = p_schema.nb_string != 0;
  const bool search_plain = search && p_matcher.numeric_names();
  const s_slot* const first = p_slot;
  const s_slot* const last = p_slot + p_schema.nb_field;
  const char* p = line;
  unsigned char* out = p_block + p_block_used;
  for (const s_slot* slot = first; slot != last; ++slot) {
    p = next_value(p);
    if (p == nullptr) {
      p_nb_value = static_cast<int>(slot - first);
      return false;
    }
    const s_slot field = *slot;
    if (field.kind == e_kind::text) {
      p = put_string(field.size, p, line_end, out);
    } else {
      std::uint32_t bits = 0;
      bool plain = true;
      const char* end = number_value(field.kind == e_kind::real, p, line_end, &bits, &plain);
      if (search && (!plain || search_plain)) bits = substitute(field.kind, p, end, bits);
      put_bits(bits, out);
      p = end;
    }
    out += field.width;
  }
  p_block_used += p_schema.entry_size;
  ++p_entry_count;
  return true;
}

bool DataPass::run(LineReader* input, SafeFile* output) {
  p_output = output;
  if (!prepare() || !write_header()) return false;
  bool more = input->next();
  if (more && std::strncmp(input->line(), "//", 2) == 0) more = input->next();
  bool converted = true;
  while (more && !is_end_line(input->line())) {
    char* line = input->line();
    if (!is_blank(line)) converted = convert_line(line, input->length());
    if (!converted) break;
    if (p_block_used >= block_bytes && !flush()) break;
    more = input->next();
  }
  if (p_debug) say(p_console, msg::debug_data_end);
  if (!converted) {
    say(p_console, msg::short_line, input->line_number(), p_nb_value,
        static_cast<int>(p_schema.nb_field));
  }
  return converted && !p_write_failed && flush() && !lines_failed(*input, p_console);
}
