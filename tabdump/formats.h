// The four ways tabdump shows entries: text tables, CSV, JSON and hex.
#ifndef TABTOOLS_TABDUMP_FORMATS_H_
#define TABTOOLS_TABDUMP_FORMATS_H_

#include <memory>
#include <string>

#include "store/database.h"
#include "tabdump/command_line.h"
#include "tabdump/dump_output.h"
#include "tabdump/input_file.h"
#include "tabdump/text_tables.h"

struct s_entry_view {
  DBTag tag;
  const byte* data;
  word length;
};

// The dump calls, per table in ascending order: begin_table; raw_entry for
// every entry shown as bytes (no text table, another length, hex format);
// then, with a text table, check_record for each record and begin_records,
// record for each, end_records; end_table. begin and end frame the whole.
class DumpFormat {
 public:
  explicit DumpFormat(DumpOutput* out) : p_out(out) {}
  DumpFormat(const DumpFormat&) = delete;
  DumpFormat& operator=(const DumpFormat&) = delete;
  virtual ~DumpFormat() = default;

  virtual void begin() {}
  virtual void begin_table(byte tableID) { p_tableID = tableID; }
  virtual void raw_entry(const s_entry_view& entry) = 0;
  // Whether check_record has anything to say: then each table's records
  // are walked once more before they are shown.
  virtual bool checks_records() const { return false; }
  // Reports what of the record this format cannot show exactly.
  virtual void check_record(const s_text_table& /*table*/, const s_entry_view& /*entry*/) {}
  virtual void begin_records(const s_text_table& table) = 0;
  virtual void record(const s_entry_view& entry) = 0;
  virtual void end_records() {}
  // A copy that writes the current table's records to out, the same text
  // for each record as this one: a part of the records can then be written
  // on another thread. nullptr where a record's text depends on the ones
  // before it.
  virtual std::unique_ptr<DumpFormat> records_copy(DumpOutput* /*out*/) const { return nullptr; }
  virtual void end_table() {}
  virtual void end() {}

 protected:
  DumpOutput* p_out;
  byte p_tableID = 0;
};

std::unique_ptr<DumpFormat> make_format(e_dump_format format, const s_input& input,
                                        DumpOutput* out);

// Helpers the formats share.
// "BYTE", ..., "STRING 20": how the field line declares field.
std::string field_declaration(const s_field& field);
// Two hex digits per byte, upper case, separated by spaces or not.
void put_hex(DumpOutput* out, const byte* data, word length, bool spaced);
// A value with every byte it holds: the value's text where it converts
// back; a STRING's bytes up to its last non-zero one; a NaN without text as
// "nan:0x" and its 32 bits.
void exact_cell(const s_field& field, const byte* bytes, std::string* text);
// The most bytes exact_cell gives for field.
std::size_t max_cell_bytes(const s_field& field);
// exact_cell's text written at out, which has max_cell_bytes(field) bytes
// of room; returns its end. A STRING's bytes are read up to seven bytes past
// its field. spare serves the rare values that need it.
char* put_exact_cell(const s_field& field, const byte* bytes, char* out, std::string* spare);

#endif  // TABTOOLS_TABDUMP_FORMATS_H_
