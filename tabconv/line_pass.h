// The data lines read one by one and converted on the calling thread.
#ifndef TABTOOLS_TABCONV_LINE_PASS_H_
#define TABTOOLS_TABCONV_LINE_PASS_H_

#include <cstdio>

#include "tabconv/data_output.h"
#include "tabconv/line_conversion.h"
#include "texttable/line_reader.h"

// Each line goes through conversion into out's own lane, and so straight
// into the block the table file is written from; with echo, its values are
// echoed there first. All three must outlive the pass.
class LinePass {
 public:
  LinePass(const LineConversion& conversion, DataOutput* out, LineReader* input, std::FILE* echo)
      : p_conversion(conversion), p_out(out), p_input(input), p_echo(echo), p_lane(out->lane(input)) {}

  // Makes the first data line current, passing over the comment line that
  // may follow the header. Returns false at the end line or the input's end.
  bool first();
  // Converts the current line. Returns false after a failed write.
  bool convert();
  // Makes the next line current. Returns false at the end line or the
  // input's end.
  bool next();
  // Converts from the current line on, up to the end line, the input's end
  // or a failed write.
  void run();

 private:
  bool at_end_line();
  bool convert_ahead();

  const LineConversion& p_conversion;
  DataOutput* const p_out;
  LineReader* const p_input;
  std::FILE* const p_echo;
  s_lane* const p_lane;
};

#endif  // TABTOOLS_TABCONV_LINE_PASS_H_
