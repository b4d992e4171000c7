// The converter as it was before the text-table module, kept literal (its
// module state at file scope included) as the reference that the tests
// compare the converter with, byte for byte.
#include "reference_converter.h"

#include <cassert>
#include <cfloat>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/safe_file.h"

namespace reference {
namespace {

// Every text the converter prints, in one place. Lines that begin with "- "
// report a failing pass; the pass's own message comes first, the command's
// message for that pass follows.
namespace msg {
constexpr char usage[] =
    "TABCONV : Text to Binary table converter\n"
    "Syntax : tabconv input.txt output.dbt [ -debug ]\n"
    "\n\nInput.txt file format :\n"
    "BYTE;INT;WORD;TINY;STRING 20;FLOAT; etc... \n"
    "TABLEID 4\n"
    "CONSTR=2\nHELLO=8\nANOTHERSTR=27\n"
    "<ENDSTRING>\n"
    "// comment variables ( 1 line only )\n"
    "   28; 1028;   132; -78;Data to convert     ;4.48;\n"
    "    7; 651;   5432;  54;No tabs in string   ;1.23;\n"
    "HELLO; 651; CONSTR; 128;Using constant str  ;2.26;\n"
    "<ENDDATA>\n";

constexpr char cannot_open_input[] = "Cannot open input file %s\n";
constexpr char cannot_open_output[] = "Cannot open output file %s\n";
constexpr char cannot_read_input[] = "Cannot read input file %s\n";
constexpr char cannot_write_output[] = "Cannot write output file %s\n";

constexpr char field_unknown[] = "- Field type %s not recognised\n";
constexpr char string_length_missing[] = "- STRING require a numeric length\n";
constexpr char string_length_negative[] = "- Line 1: STRING length %d is negative\n";
constexpr char too_many_fields[] = "- Too much fields, limit is %d";
constexpr char no_field[] = "- Line 1: no field declared\n";
constexpr char record_too_long[] = "- Line 1: record length %" PRIu64 " exceeds 65535 bytes\n";
constexpr char no_tableid[] = "- No TableID specified\n";
constexpr char bad_tableid[] = "- Line 2: TableID must be a number from 0 to 254\n";
constexpr char string_parse[] = "- Error while parsing strings\n";
constexpr char too_many_strings[] = "- Line %" PRIu64 ": too many strings, limit is %d\n";
constexpr char name_too_long[] = "- Line %" PRIu64 ": string name longer than %d characters\n";
constexpr char text_too_long[] = "- Line %" PRIu64 ": string text longer than %d characters\n";
constexpr char no_endstring[] = "- Cannot find <ENDSTRING> found\n";
constexpr char short_line[] = "- Line %" PRIu64 ": %d values, %d fields expected\n";

constexpr char field_pass[] = "- Error reading the Field structure\n";
constexpr char tableid_pass[] = "- Could not read tableID\n";
constexpr char string_pass[] = "- Error reading strings\n";
constexpr char data_pass[] = "- Error reading data\n";

constexpr char debug_field[] = "Field %d : type %d, length %d\n";
constexpr char debug_tableid[] = "TableID %d\n";
constexpr char debug_string[] = "String %d : %s = |%s|\n";
constexpr char debug_first_value[] = "\n%d:%s";
constexpr char debug_value[] = "| %d:%s ";
constexpr char debug_data_end[] = "\n";

constexpr char summary_files[] = "%s => %s\n";
constexpr char summary_table[] = "Table %d : ";
constexpr char summary_fields[] = "%d Fields, ";
constexpr char summary_bytes[] = "%d Byte, ";
constexpr char summary_strings[] = "%d Strings, ";
constexpr char summary_entries[] = "%" PRIu64 " Entries ";
constexpr char summary_written[] = "=> %" PRIu64 " bytes written\n";
}  // namespace msg

constexpr int max_fields = 100;
constexpr int max_strings = 200;
constexpr int name_chars = 99;
constexpr int text_chars = 14;
constexpr std::uint64_t max_entry_bytes = 65535;
constexpr std::size_t header_bytes = 8;
constexpr std::size_t read_block_bytes = 1 << 16;

constexpr int type_count = 8;
constexpr std::int8_t type_string = 7;
constexpr const char* type_keyword[type_count] = {"BYTE",  "WORD", "DWORD", "TINY",
                                                  "SHORT", "INT",  "FLOAT", "STRING"};
// Bytes of a value by type code; a STRING's width comes from its declaration.
constexpr std::int8_t typesize[type_count] = {1, 2, 4, 1, 2, 4, 4, -1};

// size is wider than the 16 bits a record length needs so that a STRING
// length up to 65534 keeps its true value and larger ones can be refused.
struct s_field {
  std::int8_t type;
  std::int32_t size;
};

struct s_constr {
  char str[name_chars + 1];
  char value[text_chars + 1];
};

// A set of separator characters for Splitter. An item stops at a separator
// or at the terminating zero, which is no separator.
class Separators {
 public:
  constexpr explicit Separators(const char* chars) : p_separator(), p_stop() {
    p_stop[0] = true;
    for (; *chars != '\0'; ++chars) {
      p_separator[static_cast<unsigned char>(*chars)] = true;
      p_stop[static_cast<unsigned char>(*chars)] = true;
    }
  }
  constexpr bool separates(char c) const { return p_separator[static_cast<unsigned char>(c)]; }
  constexpr bool stops(char c) const { return p_stop[static_cast<unsigned char>(c)]; }

 private:
  bool p_separator[256];
  bool p_stop[256];
};

constexpr Separators field_separators("; ");
constexpr Separators tableid_separators(" ");
constexpr Separators name_separators("= ");
constexpr Separators text_separators(" \t\n");
constexpr Separators value_separators(";");
// White space as strtol and strtod skip it in the C locale.
constexpr Separators white_space(" \t\n\v\f\r");

// Walks a zero-terminated line item by item with the results of strtok: a
// run of separators counts as one, separators at the start are skipped, no
// item is empty, and each call may use other separators, continuing where
// the previous item ended. Items are cut in place.
class Splitter {
 public:
  explicit Splitter(char* line) : p_next(line) {}

  // Returns the next item, or nullptr when only separators are left.
  char* next(const Separators& separators) {
    char* start = p_next;
    while (separators.separates(*start)) ++start;
    if (*start == '\0') {
      p_next = start;
      return nullptr;
    }
    char* stop = start + 1;
    while (!separators.stops(*stop)) ++stop;
    p_next = stop;
    if (*stop != '\0') {
      *stop = '\0';
      ++p_next;
    }
    return start;
  }

 private:
  char* p_next;
};

char empty_line[1] = "";

// Hands out the input line by line, each line whole however long it is and
// zero-terminated in place in the read buffer, its line feed kept and a
// carriage return before the line feed dropped. A last line without a line
// feed is a line too. Reads in large blocks; the buffer grows only for a line
// longer than it.
class LineReader {
 public:
  explicit LineReader(std::FILE* stream) : p_stream(stream) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader() { std::free(p_buffer); }

  // Makes line() the next line, valid until the next call. Returns false at
  // the end of the input or when reading failed; line() is "" then.
  bool next();
  char* line() const { return p_line; }
  // Lines handed out so far, so the number of the current line.
  std::uint64_t line_number() const { return p_line_number; }
  // True once a read error or a failed allocation ended the input early.
  bool failed() const { return p_failed; }

 private:
  bool refill();
  bool grow();
  void cut_line(std::size_t stop);
  void restore_byte();

  std::FILE* p_stream;
  char* p_buffer = nullptr;
  std::size_t p_capacity = 0;  // one more byte is allocated, for a terminator
  std::size_t p_begin = 0;     // first byte not handed out yet
  std::size_t p_end = 0;       // end of the bytes read
  std::size_t p_scanned = 0;   // no line feed between p_begin and here
  std::size_t p_restore_at = 0;
  char p_restore_byte = 0;
  bool p_restore = false;
  char* p_line = empty_line;
  std::uint64_t p_line_number = 0;
  bool p_at_end = false;
  bool p_failed = false;
};

bool LineReader::next() {
  restore_byte();
  p_line = empty_line;
  while (!p_failed) {
    if (p_scanned < p_end) {
      const void* feed = std::memchr(p_buffer + p_scanned, '\n', p_end - p_scanned);
      if (feed != nullptr) {
        cut_line(static_cast<const char*>(feed) - p_buffer + 1);
        return true;
      }
      p_scanned = p_end;
    }
    if (p_at_end) {
      if (p_begin == p_end) return false;
      cut_line(p_end);
      return true;
    }
    if (!refill()) p_failed = true;
  }
  return false;
}

bool LineReader::refill() {
  if (p_begin > 0) {
    std::memmove(p_buffer, p_buffer + p_begin, p_end - p_begin);
    p_end -= p_begin;
    p_scanned -= p_begin;
    p_begin = 0;
  }
  if (p_end == p_capacity && !grow()) return false;
  const std::size_t got = std::fread(p_buffer + p_end, 1, p_capacity - p_end, p_stream);
  p_end += got;
  if (got == 0) {
    if (std::ferror(p_stream)) return false;
    p_at_end = true;
  }
  return true;
}

bool LineReader::grow() {
  const std::size_t capacity = p_capacity == 0 ? read_block_bytes : p_capacity * 2;
  if (capacity < p_capacity || capacity == std::numeric_limits<std::size_t>::max()) return false;
  void* buffer = std::realloc(p_buffer, capacity + 1);
  if (buffer == nullptr) return false;
  p_buffer = static_cast<char*>(buffer);
  p_capacity = capacity;
  return true;
}

// The line is p_begin up to stop. Its terminator either replaces the line
// feed moved over a dropped carriage return, or borrows the byte after the
// line, which restore_byte() gives back before the buffer is touched again.
void LineReader::cut_line(std::size_t stop) {
  char* line = p_buffer + p_begin;
  const std::size_t length = stop - p_begin;
  if (length >= 2 && line[length - 1] == '\n' && line[length - 2] == '\r') {
    line[length - 2] = '\n';
    line[length - 1] = '\0';
  } else {
    p_restore = true;
    p_restore_at = stop;
    p_restore_byte = p_buffer[stop];
    p_buffer[stop] = '\0';
  }
  p_begin = stop;
  p_scanned = stop;
  p_line = line;
  ++p_line_number;
}

void LineReader::restore_byte() {
  if (!p_restore) return;
  p_buffer[p_restore_at] = p_restore_byte;
  p_restore = false;
}

// Module state of one run; reset_state() gives every run a fresh start.
s_field field[max_fields];
std::int16_t nb_field;
std::uint32_t entry_size;
std::uint8_t tableID;
s_constr constr[max_strings];
std::uint16_t nb_string;
// First characters of the constant names, and the terminating zero, which
// ends the scan in may_hold_name.
bool name_initial[256];
char* instr = empty_line;
LineReader* input_file;
SafeFile* output_file;
std::uint8_t debug_mode;
std::uint64_t entry_count;
std::FILE* console = stdout;
const char* input_name = "";
const char* output_name = "";
bool write_failed;
std::uint8_t record[max_entry_bytes];
std::size_t record_size;
char* value_text[max_fields];
int nb_value;

void reset_state(std::FILE* sink) {
  for (s_field& f : field) f = s_field{};
  nb_field = 0;
  entry_size = 0;
  tableID = 0;
  for (s_constr& c : constr) c = s_constr{};
  nb_string = 0;
  for (bool& initial : name_initial) initial = false;
  name_initial[0] = true;
  instr = empty_line;
  input_file = nullptr;
  output_file = nullptr;
  debug_mode = 0;
  entry_count = 0;
  console = sink;
  input_name = "";
  output_name = "";
  write_failed = false;
  record_size = 0;
  nb_value = 0;
}

[[gnu::format(printf, 1, 2)]] void say(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(console, format, args);
  va_end(args);
}

bool read_line() {
  const bool got = input_file->next();
  instr = input_file->line();
  return got;
}

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

const char* skip_spaces(const char* str) {
  while (white_space.separates(*str)) ++str;
  return str;
}

bool is_blank(const char* line) { return *skip_spaces(line) == '\0'; }

// The item that a splitting leaves after the last separator of a line.
bool is_line_end(const char* item) { return item[0] == '\n' && item[1] == '\0'; }

// ---- Field line ----

int keyword_type(const char* str) {
  for (int type = 0; type < type_count; ++type) {
    if (std::strcmp(str, type_keyword[type]) == 0) return type;
  }
  return -1;
}

// The length is read as a whole 32-bit number, so a length that would wrap
// in 16 bits is refused by the record length test instead of shrinking.
std::uint8_t analyse_string_length(const char* item, std::uint16_t fieldID) {
  const std::int32_t length = item == nullptr ? 0 : text_to_long(item);
  if (length == 0) {
    say(msg::string_length_missing);
    return 1;
  }
  if (length < 0) {
    say(msg::string_length_negative, static_cast<int>(length));
    return 1;
  }
  field[fieldID].size = length;
  return 0;
}

// A STRING takes its length from the next item of the same splitting.
std::uint8_t analyse_field_string(char* str, std::uint16_t fieldID, Splitter* items) {
  const int type = keyword_type(str);
  if (type < 0) {
    say(msg::field_unknown, str);
    return 1;
  }
  field[fieldID].type = static_cast<std::int8_t>(type);
  if (type != type_string) {
    field[fieldID].size = typesize[type];
    return 0;
  }
  return analyse_string_length(items->next(field_separators), fieldID);
}

// Summed wide so that a length past 65535 shows instead of wrapping.
std::uint64_t entry_length(std::uint16_t count) {
  std::uint64_t length = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    length += static_cast<std::uint64_t>(field[i].size);
    if (field[i].type == type_string) ++length;
  }
  return length;
}

std::uint8_t finish_fields(std::uint16_t count) {
  if (count == 0) {
    say(msg::no_field);
    return 1;
  }
  const std::uint64_t length = entry_length(count);
  if (length > max_entry_bytes) {
    say(msg::record_too_long, length);
    return 1;
  }
  nb_field = static_cast<std::int16_t>(count);
  entry_size = static_cast<std::uint32_t>(length);
  if (debug_mode != 0) {
    for (int i = 0; i < nb_field; ++i) say(msg::debug_field, i, field[i].type, field[i].size);
  }
  return 0;
}

std::uint8_t load_field() {
  if (!read_line() && input_file->failed()) return 1;
  Splitter items(instr);
  std::uint16_t count = 0;
  for (char* item = items.next(field_separators); item != nullptr;
       item = items.next(field_separators)) {
    if (is_line_end(item)) continue;
    if (count == max_fields) {
      say(msg::too_many_fields, max_fields);
      return 1;
    }
    if (analyse_field_string(item, count, &items) != 0) return 1;
    ++count;
  }
  return finish_fields(count);
}

// ---- Table-ID line ----

// Decimal digits with white space around them, 0 to 254: 255 marks the
// store's free slots and cannot be loaded.
bool parse_tableID(const char* item, std::uint8_t* id) {
  if (item == nullptr) return false;
  const char* digits = skip_spaces(item);
  const char* end = digits;
  unsigned value = 0;
  for (; is_digit(*end); ++end) {
    value = value * 10 + static_cast<unsigned>(*end - '0');
    if (value > 255) value = 255;
  }
  if (end == digits || *skip_spaces(end) != '\0' || value > 254) return false;
  *id = static_cast<std::uint8_t>(value);
  return true;
}

std::uint8_t read_tableID() {
  if (!read_line() && input_file->failed()) return 1;
  Splitter items(instr);
  const char* keyword = items.next(tableid_separators);
  std::uint8_t failed = 1;
  if (keyword == nullptr || std::strcmp(keyword, "TABLEID") != 0) {
    say(msg::no_tableid);
  } else if (!parse_tableID(items.next(tableid_separators), &tableID)) {
    say(msg::bad_tableid);
  } else {
    failed = 0;
  }
  if (debug_mode != 0) say(msg::debug_tableid, tableID);
  return failed;
}

// ---- String section ----

bool check_constant_limits(const char* name, const char* text, std::uint16_t index) {
  const std::uint64_t line = input_file->line_number();
  if (index == max_strings) {
    say(msg::too_many_strings, line, max_strings);
  } else if (std::strlen(name) > name_chars) {
    say(msg::name_too_long, line, name_chars);
  } else if (std::strlen(text) > text_chars) {
    say(msg::text_too_long, line, text_chars);
  } else {
    return true;
  }
  return false;
}

// The text continues the splitting where the name ended, with other
// separators, so "NAME =x" names NAME with the text "=x".
bool define_constant(char* line, std::uint16_t index) {
  Splitter items(line);
  const char* name = items.next(name_separators);
  const char* text = items.next(text_separators);
  if (name == nullptr) say(msg::string_parse);
  if (text == nullptr) say(msg::string_parse);
  if (name == nullptr || text == nullptr) return false;
  if (!check_constant_limits(name, text, index)) return false;
  std::strcpy(constr[index].str, name);
  std::strcpy(constr[index].value, text);
  return true;
}

void finish_strings(std::uint16_t count) {
  nb_string = count;
  for (int i = 0; i < nb_string; ++i) {
    name_initial[static_cast<unsigned char>(constr[i].str[0])] = true;
    if (debug_mode != 0) say(msg::debug_string, i, constr[i].str, constr[i].value);
  }
}

std::uint8_t read_string() {
  std::uint16_t count = 0;
  while (read_line()) {
    if (std::strncmp(instr, "<ENDSTRING>", 11) == 0) {
      finish_strings(count);
      return 0;
    }
    if (!define_constant(instr, count)) break;
    ++count;
  }
  if (input_file->failed()) return 1;
  say(msg::no_endstring);
  return 1;
}

// ---- Values ----

// A name can only occur in a text that holds the name's first character;
// this test lets most numbers pass without a substring search.
bool may_hold_name(const char* str) {
  while (!name_initial[static_cast<unsigned char>(*str)]) ++str;
  return *str != '\0';
}

const char* check_string(const char* str) {
  if (!may_hold_name(str)) return str;
  for (int i = 0; i < nb_string; ++i) {
    if (std::strstr(str, constr[i].str) != nullptr) return constr[i].value;
  }
  return str;
}

void append_little_endian(std::uint32_t bits, int width) {
  for (int i = 0; i < width; ++i) {
    record[record_size++] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
}

// Signed and unsigned types of one width store the same low-order bits.
void append_integer(const char* str, int width) {
  append_little_endian(static_cast<std::uint32_t>(text_to_long(str)), width);
}

void write_byte(const char* str) { append_integer(str, 1); }
void write_word(const char* str) { append_integer(str, 2); }
void write_dword(const char* str) { append_integer(str, 4); }
void write_tiny(const char* str) { append_integer(str, 1); }
void write_short(const char* str) { append_integer(str, 2); }
void write_int(const char* str) { append_integer(str, 4); }

void write_float(const char* str) {
  static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559,
                "FLOAT fields are IEEE 754 single precision");
  const float value = text_to_float(str);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  append_little_endian(bits, 4);
}

// Always size + 1 bytes ending with a zero byte: a shorter text is padded
// with zero bytes, a longer one cut to size characters.
void write_string(const char* str, std::uint16_t size) {
  // memchr stops at the first zero byte, so it never reads past a short text.
  const void* end = std::memchr(str, '\0', size);
  const std::size_t length = end == nullptr ? size : static_cast<const char*>(end) - str;
  std::memcpy(record + record_size, str, length);
  std::memset(record + record_size + length, 0, size + 1 - length);
  record_size += size + 1u;
}

using value_writer = void (*)(const char*);
constexpr value_writer writer_by_type[type_string] = {write_byte,  write_word, write_dword,
                                                      write_tiny,  write_short, write_int,
                                                      write_float};

void convert_write_data(const char* str, std::uint16_t fieldID) {
  const s_field& f = field[fieldID];
  if (f.type == type_string) {
    write_string(str, static_cast<std::uint16_t>(f.size));
  } else {
    writer_by_type[f.type](check_string(str));
  }
}

// ---- Data section ----

bool output_bytes(const std::uint8_t* bytes, std::size_t size) {
  if (output_file->write(bytes, size)) return true;
  write_failed = true;
  return false;
}

bool write_header() {
  const std::uint8_t header[header_bytes] = {static_cast<std::uint8_t>(entry_size),
                                             static_cast<std::uint8_t>(entry_size >> 8),
                                             tableID, 0, 0, 0, 0, 0};
  return output_bytes(header, header_bytes);
}

// Takes at most nb_field values; the "\n" left after a final ';' is none.
void split_values() {
  Splitter items(instr);
  nb_value = 0;
  while (nb_value < nb_field) {
    char* item = items.next(value_separators);
    if (item == nullptr) break;
    if (!is_line_end(item)) value_text[nb_value++] = item;
  }
}

void echo_values() {
  for (int i = 0; i < nb_value; ++i) {
    if (i == 0) {
      say(msg::debug_first_value, i, value_text[i]);
    } else {
      say(msg::debug_value, i, value_text[i]);
    }
  }
}

// Returns false when the line is short of values or its record could not be
// written; nothing of a short line reaches the file.
bool convert_line() {
  if (is_blank(instr)) return true;
  split_values();
  if (debug_mode != 0) echo_values();
  if (nb_value < nb_field) return false;
  record_size = 0;
  for (int i = 0; i < nb_field; ++i) {
    convert_write_data(value_text[i], static_cast<std::uint16_t>(i));
  }
  assert(record_size == entry_size);
  if (!output_bytes(record, record_size)) return false;
  ++entry_count;
  return true;
}

std::uint8_t read_data() {
  if (!write_header()) return 1;
  bool more = read_line();
  if (more && std::strncmp(instr, "//", 2) == 0) more = read_line();
  bool converted = true;
  while (converted && more && std::strncmp(instr, "<ENDDATA>", 9) != 0) {
    converted = convert_line();
    if (converted) more = read_line();
  }
  if (debug_mode != 0) say(msg::debug_data_end);
  if (!converted && !write_failed) {
    say(msg::short_line, input_file->line_number(), nb_value, static_cast<int>(nb_field));
  }
  return (converted && !input_file->failed()) ? 0 : 1;
}

// ---- Command ----

// A read or write failure explains a failed pass better than the pass's own
// message, so it is reported in its place.
int fail_pass(const char* pass_message) {
  if (input_file->failed()) {
    say(msg::cannot_read_input, input_name);
  } else if (write_failed) {
    say(msg::cannot_write_output, output_name);
  } else {
    std::fputs(pass_message, console);
  }
  output_file->abort();
  return 1;
}

void print_summary() {
  say(msg::summary_files, input_name, output_name);
  say(msg::summary_table, tableID);
  say(msg::summary_fields, nb_field);
  say(msg::summary_bytes, static_cast<int>(entry_size));
  say(msg::summary_strings, nb_string);
  say(msg::summary_entries, entry_count);
  say(msg::summary_written, static_cast<std::uint64_t>(output_file->position()));
}

int run_passes() {
  if (load_field() != 0) return fail_pass(msg::field_pass);
  if (read_tableID() != 0) return fail_pass(msg::tableid_pass);
  if (read_string() != 0) return fail_pass(msg::string_pass);
  if (read_data() != 0) return fail_pass(msg::data_pass);
  if (!output_file->commit()) {
    say(msg::cannot_write_output, output_name);
    return 1;
  }
  print_summary();
  return 0;
}

int convert_open_input(std::FILE* input, const char* input_path, const char* output_path,
                       bool debug) {
  input_name = input_path;
  output_name = output_path;
  SafeFile output;
  if (!output.open(output_path)) {
    say(msg::cannot_open_output, output_path);
    return 1;
  }
  LineReader reader(input);
  input_file = &reader;
  output_file = &output;
  debug_mode = debug ? 1 : 0;
  const int status = run_passes();
  input_file = nullptr;
  output_file = nullptr;
  instr = empty_line;
  return status;
}

// Exactly "-debug" as the third argument; anything else there is ignored.
bool wants_debug(int argcount, char** argtable) {
  return argcount > 3 && std::strcmp(argtable[3], "-debug") == 0;
}

// ---- Numbers ----

// Powers of ten that a double holds exactly.
constexpr double exact_power_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int max_exact_power = 22;
constexpr std::uint64_t max_exact_mantissa = std::uint64_t{1} << 53;
constexpr int max_mantissa_digits = 19;
constexpr std::int64_t exponent_cap = 100000;
// With wider intermediate precision one operation would round twice.
constexpr bool exact_double_operations = FLT_EVAL_METHOD == 0;

struct s_decimal {
  bool negative;
  std::uint64_t mantissa;
  std::int64_t exponent;
};

// Reads the digits of a plain decimal number with an optional fraction.
// Returns false when there are none, or more than fit a 64-bit mantissa.
bool read_decimal_digits(const char** cursor, s_decimal* number) {
  const char* p = *cursor;
  int digits = 0;
  bool any = false;
  bool fraction = false;
  for (;; ++p) {
    if (*p == '.' && !fraction) {
      fraction = true;
      continue;
    }
    if (!is_digit(*p)) break;
    any = true;
    if (fraction) --number->exponent;
    if (number->mantissa == 0 && *p == '0') continue;
    if (++digits > max_mantissa_digits) return false;
    number->mantissa = number->mantissa * 10 + static_cast<unsigned>(*p - '0');
  }
  *cursor = p;
  return any;
}

// An exponent counts only with at least one digit, as strtod takes it.
// Returns false for exponents too large to be worth reading exactly.
bool read_decimal_exponent(const char* p, s_decimal* number) {
  if (*p != 'e' && *p != 'E') return true;
  ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (!is_digit(*p)) return true;
  std::int64_t exponent = 0;
  for (; is_digit(*p); ++p) {
    exponent = exponent * 10 + (*p - '0');
    if (exponent > exponent_cap) return false;
  }
  number->exponent += negative ? -exponent : exponent;
  return true;
}

// Decimal texts whose digits and power of ten are both exact in a double
// need one correctly rounded operation, which is the value strtod returns.
// Returns false for everything else (hexadecimal, inf, nan, long or far
// numbers, texts without a number); strtod reads those.
bool read_simple_decimal(const char* str, double* result) {
  if (!exact_double_operations) return false;
  const char* p = skip_spaces(str);
  s_decimal number{false, 0, 0};
  if (*p == '+' || *p == '-') number.negative = *p++ == '-';
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return false;
  if (!read_decimal_digits(&p, &number) || !read_decimal_exponent(p, &number)) return false;
  double value = 0.0;
  if (number.mantissa != 0) {
    if (number.mantissa > max_exact_mantissa) return false;
    if (number.exponent > max_exact_power || number.exponent < -max_exact_power) return false;
    const double mantissa = static_cast<double>(number.mantissa);
    value = number.exponent >= 0 ? mantissa * exact_power_of_ten[number.exponent]
                                 : mantissa / exact_power_of_ten[-number.exponent];
  }
  *result = number.negative ? -value : value;
  return true;
}

}  // namespace

std::int32_t text_to_long(const char* str) {
  const char* p = skip_spaces(str);
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // Past both limits; kept there so that any number of digits cannot wrap.
  constexpr std::uint64_t past_limit = std::uint64_t{1} << 31 | 1;
  std::uint64_t magnitude = 0;
  for (; is_digit(*p); ++p) {
    magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    if (magnitude > past_limit) magnitude = past_limit;
  }
  if (negative) {
    return magnitude >= (std::uint64_t{1} << 31) ? std::numeric_limits<std::int32_t>::min()
                                                 : -static_cast<std::int32_t>(magnitude);
  }
  return magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(magnitude);
}

double text_to_double(const char* str) {
  double value = 0.0;
  if (read_simple_decimal(str, &value)) return value;
  return std::strtod(str, nullptr);
}

// Out-of-range doubles become infinities, as IEEE 754 rounding has it.
float text_to_float(const char* str) { return static_cast<float>(text_to_double(str)); }

int run_conversion(const char* input_path, const char* output_path, bool debug,
                   std::FILE* console_stream) {
  reset_state(console_stream);
  std::FILE* input = std::fopen(input_path, "rb");
  if (input == nullptr) {
    say(msg::cannot_open_input, input_path);
    return 1;
  }
  const int status = convert_open_input(input, input_path, output_path, debug);
  std::fclose(input);
  return status;
}

int convert_stream(std::FILE* input, const char* input_name_text, const char* output_path,
                   bool debug, std::FILE* console_stream) {
  reset_state(console_stream);
  return convert_open_input(input, input_name_text, output_path, debug);
}

int tabconv_main(int argcount, char** argtable, std::FILE* console_stream) {
  int status = 1;
  if (argcount < 3) {
    reset_state(console_stream);
    std::fputs(msg::usage, console);
  } else {
    status = run_conversion(argtable[1], argtable[2], wants_debug(argcount, argtable),
                            console_stream);
  }
  if (std::fflush(console_stream) != 0) status = 1;
  return status;
}

}  // namespace reference
