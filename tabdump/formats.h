// The five ways tabdump shows entries: text tables, CSV, JSON, JSON Lines
// and hex.
#ifndef TABTOOLS_TABDUMP_FORMATS_H_
#define TABTOOLS_TABDUMP_FORMATS_H_

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/little_endian.h"
#include "store/database.h"
#include "tabdump/command_line.h"
#include "tabdump/dump_output.h"
#include "tabdump/input_file.h"
#include "texttable/text_tables.h"
#include "texttable/value_text.h"
#include "texttable/word_scan.h"

// The dump calls, per table in ascending order: begin_table; raw_entry for
// every entry shown as bytes (no text table, another length, hex format);
// then, with a text table, check_record for each record and begin_records,
// the records' parts (a PartFormat's), end_records; end_table. begin and
// end frame the whole. A table without text table may have its first entry
// alone shown by raw_entry, and the others by parts.
class DumpFormat {
 public:
  explicit DumpFormat(DumpOutput* out) : p_out(out) {}
  DumpFormat(const DumpFormat&) = delete;
  DumpFormat& operator=(const DumpFormat&) = delete;
  virtual ~DumpFormat() = default;

  virtual void begin() {}
  virtual void begin_table(byte tableID) { p_tableID = tableID; }
  virtual void raw_entry(const s_entry_view& entry) = 0;
  // Whether a table's entries of another length are shown beside its
  // records; a CSV table has one header, so there they are only named.
  virtual bool raw_beside_records() const { return true; }
  // Reports what of the record this format cannot show exactly.
  virtual void check_record(const s_text_table& /*table*/, const s_entry_view& /*entry*/) {}
  // Counts nb_record records from first_key on, one key after another, as
  // checked without a word to say, when that is what check_record would
  // find of them; false, counting nothing, when it needs to see them.
  virtual bool take_clean_records(dword /*first_key*/, dword /*nb_record*/) { return true; }
  virtual void begin_records(const s_text_table& /*table*/) {}
  virtual void end_records() {}
  virtual void end_table() {}
  virtual void end() {}

 protected:
  DumpOutput* p_out;
  byte p_tableID = 0;
};

// A part of a table as a format writes it: records of its text table, or
// raw entries after the first one of a table without text table. A part's
// text depends on its entries alone, and on whether it holds its table's
// first record, so each part can be written on any thread, by a PartFormat
// that thread alone uses.
class PartFormat {
 public:
  PartFormat() = default;
  PartFormat(const PartFormat&) = delete;
  PartFormat& operator=(const PartFormat&) = delete;
  virtual ~PartFormat() = default;

  // The next entries go to out; first: the next record is its table's first.
  void begin_part(DumpOutput* out, bool first) {
    p_out = out;
    p_first = first;
  }
  virtual void record(const s_entry_view& entry) = 0;
  // An entry as bytes, after its table's first one.
  virtual void raw_entry(const s_entry_view& entry) = 0;
  // Whether the record's values need no check: the format's checks would
  // find nothing to say of them.
  virtual bool clean_record(const s_entry_view& /*entry*/) const { return true; }
  // record() and clean_record() in one.
  virtual bool checked_record(const s_entry_view& entry) {
    record(entry);
    return clean_record(entry);
  }

 protected:
  DumpOutput* p_out = nullptr;
  bool p_first = true;
};

// Whether format checks a table's records before it shows them
// (DumpFormat::check_record), in parts cut as the records' are.
inline bool checks_records(e_dump_format format) { return format == e_dump_format::text; }

// The format options.format names, writing to out.
std::unique_ptr<DumpFormat> make_format(const s_dump_options& options, const s_input& input,
                                        DumpOutput* out);
// Its parts for the records of table, or for raw entries only (table
// nullptr); nullptr when memory runs out.
std::unique_ptr<PartFormat> make_part_format(const s_dump_options& options, const s_input& input,
                                             const s_text_table* table);

// Helpers the formats share.
// "BYTE", ..., "STRING 20": how the field line declares field.
std::string field_declaration(const s_field& field);
// Two hex digits per byte, upper case, separated by spaces or not.
void put_hex(DumpOutput* out, const byte* data, word length, bool spaced);
// The same written at out, which has 3 * length + 1 bytes of room; returns
// its end.
char* put_hex_bytes(const byte* data, std::size_t length, bool spaced, char* out);
// The most bytes cell_text gives for field.
std::size_t max_cell_bytes(const s_field& field);
// put_exact_cell's way for FLOAT fields, and with cell false value_text's
// (a NaN without a text as "nan").
char* put_float_cell(const s_field& field, const byte* bytes, char* out, std::string* spare,
                     bool cell = true);

// Appends text (without its terminating zero) at out; returns its end.
template <std::size_t size>
char* put_literal(const char (&text)[size], char* out) {
  std::memcpy(out, text, size - 1);
  return out + size - 1;
}

// The bytes up to the last non-zero one, a word at a time: bytes may be
// read, and out written, up to seven bytes past the text.
inline char* put_text_bytes(const byte* bytes, std::size_t width, char* out) {
  std::size_t length = width;
  while (length >= 8 && load_word(bytes + length - 8) == 0) length -= 8;
  while (length > 0 && bytes[length - 1] == 0) --length;
  for (std::size_t i = 0; i < length; i += 8) store_word(out + i, load_word(bytes + i));
  return out + length;
}

// The bytes up to the first zero one (all width of them without one), a
// word at a time, read and written as put_text_bytes does.
inline char* put_text_to_zero(const byte* bytes, std::size_t width, char* out) {
  for (std::size_t i = 0; i < width; i += 8) {
    const std::uint64_t word = load_word(bytes + i);
    store_word(out + i, word);
    const std::uint64_t zeros = byte_marks(word, '\0');
    if (zeros != 0) {
      const std::size_t at = i + static_cast<std::size_t>(first_marked_byte(zeros));
      return out + (at < width ? at : width);
    }
  }
  return out + width;
}

// cell_text's text written at out, which has max_cell_bytes(field) bytes
// of room; returns its end. A STRING's bytes are read up to seven bytes past
// its field. spare serves the rare values that need it.
inline char* put_exact_cell(const s_field& field, std::uint32_t width, const byte* bytes, char* out,
                            std::string* spare) {
  switch (field.type) {
    case type_string: return put_text_bytes(bytes, width, out);
    case type_float: return put_float_cell(field, bytes, out, spare);
    default: return put_signed_decimal(typed_integer(field, bytes), out);
  }
}

// value_text's text written at out, which has max_cell_bytes(field) bytes
// of room; returns its end. A STRING is read as put_exact_cell reads it.
inline char* put_value_text(const s_field& field, std::uint32_t width, const byte* bytes, char* out,
                            std::string* spare) {
  switch (field.type) {
    case type_string: return put_text_to_zero(bytes, width, out);
    case type_float: return put_float_cell(field, bytes, out, spare, false);
    default: return put_signed_decimal(integer_value(field, bytes), out);
  }
}

#endif  // TABTOOLS_TABDUMP_FORMATS_H_
