// What differs between two records, field by field or as byte ranges.
#ifndef TABTOOLS_TABDIFF_RECORD_DIFF_H_
#define TABTOOLS_TABDIFF_RECORD_DIFF_H_

#include <string>
#include <vector>

#include "store/types.h"
#include "tabdiff/text_tables.h"

struct s_record {
  const byte* data;
  word length;
};

// One named value, or one changed value: a field's name ("hp"), or
// "length", "byte 3", "bytes 3..5", "hex"; values as JSON texts.
struct s_value_change {
  std::string field;
  std::string old_value;
  std::string new_value;
};

// Whether layout decodes the record: it has the layout's record length.
bool decodes(const s_layout* layout, const s_record& record);

// Appends to *changes what differs from old_record to new_record: each
// changed field in order when layout decodes both, else "length" when the
// lengths differ and each run of changed bytes, the bytes one record has
// beyond the other included (an absent run is ""), in hex. Nothing for
// records of the same bytes.
void compare_records(const s_layout* layout, const s_record& old_record,
                     const s_record& new_record, std::vector<s_value_change>* changes);

// The record's values, into old_value: each field when layout decodes it,
// else its "length" and its bytes as "hex".
void describe_record(const s_layout* layout, const s_record& record,
                     std::vector<s_value_change>* values);

#endif  // TABTOOLS_TABDIFF_RECORD_DIFF_H_
