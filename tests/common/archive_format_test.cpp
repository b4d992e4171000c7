// Tests of the archive's header and entry record encoding.
#include "common/archive_format.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

// Checks the encoders and decoders of the archive header and the entry record against byte
// sequences written out by hand. Each test encodes known fields, compares the bytes, then decodes
// the hand-written bytes and compares the fields. Decoding starts from those bytes and not from
// the encoder's output, so an error made alike in both directions cannot cancel out.
TEST(ArchiveFormat, HeaderIsSixteenBytesFieldByFieldLittleEndian) {
  const fs_dbarchive_header header = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
  const std::vector<std::uint8_t> bytes = {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13};
  // One byte more than the header, filled with 0xEE: an encoder that writes past the header's end
  // changes it.
  std::vector<std::uint8_t> encoded(dba_header_size + 1, 0xEE);
  encode_archive_header(header, encoded.data());
  EXPECT_EQ(std::vector<std::uint8_t>(encoded.begin(), encoded.begin() + dba_header_size), bytes);
  EXPECT_EQ(encoded[dba_header_size], 0xEE);
  const fs_dbarchive_header decoded = decode_archive_header(bytes.data());
  EXPECT_EQ(decoded.f_nb_entry, header.f_nb_entry);
  EXPECT_EQ(decoded.f_reserved1, header.f_reserved1);
  EXPECT_EQ(decoded.f_reserved2, header.f_reserved2);
  EXPECT_EQ(decoded.f_reserved3, header.f_reserved3);
}

TEST(ArchiveFormat, EntryRecordIsSixBytesFieldByFieldLittleEndian) {
  struct s_case {
    fs_dbarchive_entry entry;
    std::vector<std::uint8_t> bytes;
  };
  // Key and length take two bytes each, low byte first, so key 0xABCD becomes CD AB. The last case
  // sets each field to its largest value.
  const s_case cases[] = {
      {{4, 0, 2, 33}, {4, 0, 2, 0, 33, 0}},
      {{254, 0x7F, 0xABCD, 0x1234}, {254, 0x7F, 0xCD, 0xAB, 0x34, 0x12}},
      {{free_tableID, 0xFF, 0xFFFF, largest_entry_length}, std::vector<std::uint8_t>(6, 0xFF)},
  };
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.entry.f_key);
    std::vector<std::uint8_t> encoded(dba_entry_size + 1, 0xEE);
    encode_archive_entry(c.entry, encoded.data());
    EXPECT_EQ(std::vector<std::uint8_t>(encoded.begin(), encoded.begin() + dba_entry_size), c.bytes);
    EXPECT_EQ(encoded[dba_entry_size], 0xEE);
    const fs_dbarchive_entry decoded = decode_archive_entry(c.bytes.data());
    EXPECT_EQ(decoded.f_table, c.entry.f_table);
    EXPECT_EQ(decoded.f_reserved, c.entry.f_reserved);
    EXPECT_EQ(decoded.f_key, c.entry.f_key);
    EXPECT_EQ(decoded.f_length, c.entry.f_length);
  }
}
