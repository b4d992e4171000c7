// One data line of a text table into its record and its messages.
#ifndef TABTOOLS_TABCONV_LINE_CONVERSION_H_
#define TABTOOLS_TABCONV_LINE_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tabconv/capped_messages.h"
#include "texttable/constant_matcher.h"
#include "texttable/line_reader.h"
#include "texttable/schema.h"

// The line that ends the data section.
inline bool is_end_line(const char* line) {
  return line[0] == '<' && std::strncmp(line, "<ENDDATA>", 9) == 0;
}

// The integers a field stores as written: low to low + span.
struct s_stored_range {
  std::int64_t low;
  std::uint64_t span;
  bool holds(std::int64_t value) const { return static_cast<std::uint64_t>(value - low) <= span; }
};

// The messages of data lines, in the order of the lines.
struct s_line_messages {
  s_line_messages();
  CappedMessages warnings;  // in the form s_warning_setup gives them
  CappedMessages short_lines;
};

// Where converted lines go: their records one after another, their messages
// in their order. Each thread converts into a lane of its own.
struct s_lane {
  const LineReader* lines;  // the current line's number
  unsigned char* records;   // the next record goes at records + used
  std::size_t used;
  std::uint64_t count;  // records converted
  CappedMessages* warnings;
  CappedMessages* short_lines;
};

// Converts the data lines of a text table whose header sections schema
// holds. Each value is read once, in place: the number, then what follows
// it up to its separator, and the name search only when the text holds
// more than a plain number.
//
// With warn, every value that is not stored as written, and every line whose
// text is partly ignored, gets a warning. After prepare(), convert() reads
// nothing but its lane and the line, so lanes convert on several threads at
// once.
class LineConversion {
 public:
  // A value is put a word at a time, up to this many bytes past its own.
  static constexpr std::size_t record_slack = 8;

  // schema must outlive the conversion.
  LineConversion(const s_schema& schema, bool warn) : p_schema(schema), p_warn(warn) {}
  LineConversion(const LineConversion&) = delete;
  LineConversion& operator=(const LineConversion&) = delete;

  // Looks up what converting each field needs. Returns false when memory
  // for the constants' search ran out.
  bool prepare();

  // Converts the lane's current line: a blank line gives nothing; a line
  // short of values a message in the lane's short lines, and no record;
  // any other line its record at lane->records + lane->used, where room for
  // one record and record_slack must be, and its warnings. With echo, the
  // values of a line that is not blank are echoed there first.
  void convert(s_lane* lane, std::FILE* echo) const;

  // A line read ahead of the line reader is looked at in blocks of this
  // many bytes, and converted only when it ends within ahead_blocks of them.
  static constexpr std::size_t ahead_bytes = 64;
  static constexpr std::size_t ahead_blocks = 4;

  // Asked before lines are converted ahead: how many more records may go
  // into the lane before it is asked again; 0 stops.
  class AheadRoom {
   public:
    virtual std::size_t records() = 0;

   protected:
    ~AheadRoom() = default;
  };

  // The lines at text, not handed out by the lane's reader, by the short way
  // alone, while room gives records: each plain one whose line feed is
  // within ahead_blocks of its start and before end, and that is no end
  // line, puts its record into the lane as convert() would. Stops at any
  // other line. Returns the bytes of the lines converted, their number in
  // *lines. The text and line_slack bytes past end must be readable.
  std::size_t convert_ahead(const char* text, const char* end, s_lane* lane, AheadRoom* room,
                            std::uint64_t* lines) const;

  // The lines after lines' current one, converted by convert_ahead() in the
  // reader's buffer while room() gives records; lines passes over them.
  // Their ends are found with their separators, without a search of their
  // own.
  template <typename t_room>
  void convert_lines_ahead(LineReader* lines, s_lane* lane, t_room room) const {
    class CallerRoom final : public AheadRoom {
     public:
      explicit CallerRoom(t_room room) : p_room(room) {}
      std::size_t records() override { return p_room(); }

     private:
      t_room p_room;
    } caller_room(room);
    const char* begin = nullptr;
    const char* end = nullptr;
    lines->ahead(&begin, &end);
    std::uint64_t count = 0;
    const std::size_t bytes = convert_ahead(begin, end, lane, &caller_room, &count);
    lines->skip(bytes, count);
  }

  const s_schema& schema() const { return p_schema; }
  bool warn() const { return p_warn; }

 private:
  enum class e_kind : unsigned char { integer, real, text };
  // What converting a field needs, looked up once.
  struct s_slot {
    e_kind kind;
    std::uint32_t size;   // a STRING's declared length
    std::uint32_t width;  // bytes in the record
    s_stored_range range;  // an integer field's values as written
    bool paired;  // an integer field whose next field, an integer too, is read with it
  };
  // A value of a number field as the converter read it.
  struct s_number {
    std::int64_t integer;  // before clamping
    std::uint32_t bits;    // as stored, before any constant
    bool plain;            // a plain number with nothing but white space after it
    bool digits;           // an integer field's text had digits
  };

  std::size_t plain_line(const char* readable, const char* text, const char* end,
                         unsigned char* out) const;
  std::size_t long_plain_line(const char* readable, const char* text, const char* end,
                              unsigned char* out) const;
  std::size_t plain_lines(const char* readable, const char** p, const char* end,
                          unsigned char* out, std::size_t most) const;
  template <typename t_separators>
  bool convert_plain(const char* readable, const char* line, const char* line_end,
                     t_separators separators, unsigned char* out) const;
  template <bool warn>
  bool convert_line(char* line, std::size_t length, s_lane* lane, int* nb_value) const;
  void echo_values(char* line, std::FILE* echo) const;
  int substitute(e_kind kind, const char* text, const char* end, std::uint32_t* bits) const;
  void check_line_start(const char* line, s_lane* lane) const;
  void check_extra_values(const char* p, s_lane* lane) const;
  void check_string(int field, const char* text, const char* end, s_lane* lane) const;
  void check_number(int field, const char* text, const char* end, const s_number& number,
                    int constant, std::uint32_t bits, s_lane* lane) const;
  void warn_value(int field, const char* text, const char* end, std::uint32_t bits,
                  s_lane* lane) const;
  void warn_constant(int field, const char* text, const char* end, int constant,
                     std::uint32_t bits, s_lane* lane) const;

  const s_schema& p_schema;
  const bool p_warn;
  // Lines of plain values may take the short way: no constant's name can
  // occur in a plain number.
  bool p_plain = false;
  s_slot p_slot[max_fields] = {};
  ConstantMatcher p_matcher;
  // Each constant's bits in an integer field and in a FLOAT field, and the
  // field types (bit per type code) that store its text as written.
  std::uint32_t p_constant_integer[max_strings] = {};
  std::uint32_t p_constant_float[max_strings] = {};
  std::uint8_t p_constant_as_written[max_strings] = {};
};

#endif  // TABTOOLS_TABCONV_LINE_CONVERSION_H_
