// Field and byte differences between two records.
#include "tabdiff/record_diff.h"

#include <cstring>

#include "tabdiff/value_json.h"

namespace {

// The digits go through append_bytes_json so that the result is a JSON text, as s_value_change
// wants. With size 0 there are no digits to quote.
std::string hex_string(const byte* bytes, std::size_t size) {
  std::string hex;
  append_hex(bytes, size, &hex);
  std::string text;
  append_bytes_json(hex.data(), hex.size(), &text);
  return text;
}

// end is exclusive but the text is inclusive: 3 and 6 give "bytes 3..5", 3 and 4 give "byte 3".
// end must be greater than first.
std::string byte_range(std::size_t first, std::size_t end) {
  if (end - first == 1) return "byte " + std::to_string(first);
  return "bytes " + std::to_string(first) + ".." + std::to_string(end - 1);
}

// Both records must hold the layout's full entry_size, since nothing here checks a length;
// compare_records makes sure of it through decodes.
void compare_fields(const s_layout& layout, const byte* old_data, const byte* new_data,
                    std::vector<s_value_change>* changes) {
  std::size_t offset = 0;
  for (int i = 0; i < layout.schema.nb_field; ++i) {
    const s_field& field = layout.schema.field[i];
    const std::size_t width = field_width(field);
    // The stored bytes decide, not the printed values, so a field counts as changed even if both
    // texts come out alike.
    if (std::memcmp(old_data + offset, new_data + offset, width) != 0) {
      s_value_change change{layout.names[static_cast<std::size_t>(i)], "", ""};
      append_value_json(field, old_data + offset, &change.old_value);
      append_value_json(field, new_data + offset, &change.new_value);
      changes->push_back(std::move(change));
    }
    // Equal fields move the offset too, as fields lie one after another without gaps.
    offset += width;
  }
}

void compare_bytes(const s_record& old_record, const s_record& new_record,
                   std::vector<s_value_change>* changes) {
  if (old_record.length != new_record.length) {
    changes->push_back({"length", std::to_string(old_record.length), std::to_string(new_record.length)});
  }
  // Only this prefix can be compared byte by byte. With lengths 4 and 6, common is 4 and bytes
  // 4..5 are left for the tail below.
  const std::size_t common =
      old_record.length < new_record.length ? old_record.length : new_record.length;
  for (std::size_t i = 0; i < common;) {
    if (old_record.data[i] == new_record.data[i]) {
      ++i;
      continue;
    }
    // A run ends at the first equal byte or at common: 01 02 03 04 against 01 09 08 04 gives i = 1
    // and end = 3, so "bytes 1..2".
    std::size_t end = i + 1;
    while (end < common && old_record.data[end] != new_record.data[end]) ++end;
    changes->push_back({byte_range(i, end), hex_string(old_record.data + i, end - i),
                        hex_string(new_record.data + i, end - i)});
    i = end;
  }
  const std::size_t longest =
      old_record.length > new_record.length ? old_record.length : new_record.length;
  // One of the two extras is always 0, which gives that side an empty run. The tail is an entry of
  // its own even when a changed run reaches up to common.
  if (longest > common) {
    const std::size_t old_extra = old_record.length - common;
    const std::size_t new_extra = new_record.length - common;
    changes->push_back({byte_range(common, longest), hex_string(old_record.data + common, old_extra),
                        hex_string(new_record.data + common, new_extra)});
  }
}

}  // namespace

// A null layout decodes nothing, so callers may pass one to have records treated as bytes.
bool decodes(const s_layout* layout, const s_record& record) {
  return layout != nullptr && record.length == layout->schema.entry_size;
}

void compare_records(const s_layout* layout, const s_record& old_record,
                     const s_record& new_record, std::vector<s_value_change>* changes) {
  // One record of another length sends both to the byte comparison, since the field offsets would
  // not fit it.
  if (decodes(layout, old_record) && decodes(layout, new_record)) {
    compare_fields(*layout, old_record.data, new_record.data, changes);
  } else {
    compare_bytes(old_record, new_record, changes);
  }
}

void describe_record(const s_layout* layout, const s_record& record,
                     std::vector<s_value_change>* values) {
  // Returning here also keeps a null layout away from the field loop below.
  if (!decodes(layout, record)) {
    values->push_back({"length", std::to_string(record.length), ""});
    values->push_back({"hex", hex_string(record.data, record.length), ""});
    return;
  }
  std::size_t offset = 0;
  for (int i = 0; i < layout->schema.nb_field; ++i) {
    const s_field& field = layout->schema.field[i];
    s_value_change value{layout->names[static_cast<std::size_t>(i)], "", ""};
    append_value_json(field, record.data + offset, &value.old_value);
    values->push_back(std::move(value));
    offset += field_width(field);
  }
}
