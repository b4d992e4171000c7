// Tests of DBData: bytes copied in and out, copies independent.
#include "store/dbdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Checks that a DBData keeps its own copy of the bytes it is given, that read stops at the smaller
// of the stored and the asked length, and that write replaces content and length together.
TEST(DBData, ReadCopiesAtMostItsLength) {
  const byte bytes[] = {1, 2, 3, 4};
  DBData data(bytes, 4);
  ASSERT_EQ(data.length(), 4);

  byte wide[6] = {9, 9, 9, 9, 9, 9};
  data.read(wide, 6);
  const byte expect_wide[6] = {1, 2, 3, 4, 9, 9};
  EXPECT_EQ(std::memcmp(wide, expect_wide, 6), 0);

  byte narrow[3] = {9, 9, 9};
  data.read(narrow, 2);
  const byte expect_narrow[3] = {1, 2, 9};
  EXPECT_EQ(std::memcmp(narrow, expect_narrow, 3), 0);
}

TEST(DBData, CopyIsIndependent) {
  const byte bytes[] = {5, 6, 7};
  DBData original(bytes, 3);
  DBData copy(&original);
  const byte other[] = {8};
  // The write goes to the copy. If both objects shared one buffer, the original would lose its
  // three bytes here.
  ASSERT_TRUE(copy.write(other, 1));

  byte out[3] = {};
  original.read(out, 3);
  EXPECT_EQ(original.length(), 3);
  EXPECT_EQ(std::memcmp(out, bytes, 3), 0);
  EXPECT_EQ(copy.length(), 1);
}

TEST(DBData, WriteReplacesAndHandlesExtremes) {
  // 65535 is the largest length a word can hold. The other extreme is a null pointer with length
  // 0, accepted by the constructor and by write.
  std::vector<byte> big(65535);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<byte>(i * 7);
  DBData data(nullptr, 0);
  EXPECT_EQ(data.length(), 0);
  ASSERT_TRUE(data.write(big.data(), 65535));
  std::vector<byte> out(65535);
  data.read(out.data(), 65535);
  EXPECT_EQ(out, big);
  ASSERT_TRUE(data.write(nullptr, 0));
  EXPECT_EQ(data.length(), 0);
  DBData empty_copy(&data);
  EXPECT_EQ(empty_copy.length(), 0);
}

// Every length around the short copies' edges, read whole and in part:
// exactly the bytes asked for, none of the target's others touched.
TEST(DBData, ReadsEveryShortLengthExactly) {
  std::vector<byte> bytes(80);
  // The step 13 gives 80 different byte values, none of them the filler 0xEE, so a shifted or
  // surplus byte shows up.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<byte>(i * 13 + 1);
  for (word length = 0; length <= 70; ++length) {
    SCOPED_TRACE(length);
    const DBData data(bytes.data(), length);
    for (const word asked : {length, static_cast<word>(length / 2), static_cast<word>(length + 3)}) {
      // Four filler bytes stand on each side of the target. With length 5 and 8 asked, 5 bytes
      // change and the 3 behind them stay 0xEE too.
      std::vector<byte> out(asked + 8, 0xEE);
      data.read(out.data() + 4, asked);
      const std::size_t copied = asked < length ? asked : length;
      std::vector<byte> expected(asked + 8, 0xEE);
      std::memcpy(expected.data() + 4, bytes.data(), copied);
      EXPECT_EQ(out, expected);
    }
  }
}
