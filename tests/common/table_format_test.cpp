// Tests of the table file's header encoding.
#include "common/table_format.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Compares the three reserved fields too, so a decoder that loses one of them fails the round
// trip.
bool same_header(const fs_dbtable_header& a, const fs_dbtable_header& b) {
  return a.f_length == b.f_length && a.f_tableID == b.f_tableID && a.f_reserved1 == b.f_reserved1 &&
         a.f_reserved2 == b.f_reserved2 && a.f_reserved3 == b.f_reserved3;
}

}  // namespace

TEST(TableFormat, HeaderIsEightBytesFieldByFieldLittleEndian) {
  struct s_case {
    fs_dbtable_header header;
    std::vector<std::uint8_t> bytes;
  };
  // The second case gives each of the eight bytes a different value, so swapped bytes or fields
  // show: 0x1234 must come out as 0x34, 0x12. The third sets every bit of every field.
  const s_case cases[] = {
      {{33, 4, 0, 0, 0}, {33, 0, 4, 0, 0, 0, 0, 0}},
      {{0x1234, 254, 0x56, 0x789A, 0xBCDE}, {0x34, 0x12, 254, 0x56, 0x9A, 0x78, 0xDE, 0xBC}},
      {{largest_entry_length, free_tableID, 0xFF, 0xFFFF, 0xFFFF}, std::vector<std::uint8_t>(8, 0xFF)},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.header.f_length);
    std::vector<std::uint8_t> encoded(dbt_header_size + 1, 0xEE);
    encode_table_header(c.header, encoded.data());
    EXPECT_EQ(std::vector<std::uint8_t>(encoded.begin(), encoded.begin() + dbt_header_size), c.bytes);
    EXPECT_EQ(encoded[dbt_header_size], 0xEE);  // nothing written past the header
    // Decodes the expected bytes, not the encoder's output, so matching mistakes in the two
    // functions cannot cancel out.
    EXPECT_TRUE(same_header(decode_table_header(c.bytes.data()), c.header));
  }
}
