// Tests of DBTag: packing, the default tag and the order of tags.
#include "store/dbtag.h"

#include <gtest/gtest.h>

// Checks that a tag packs table, source and key into 32 bits from high to low, so that comparing
// numbers orders entries by table, then source, then key.
TEST(DBTag, PacksTableSourceKey) {
  const DBTag tag(3, 1, 7);
  EXPECT_EQ(tag.number(), 0x03010007u);
  EXPECT_EQ(tag.table(), 3);
  EXPECT_EQ(tag.source(), 1);
  EXPECT_EQ(tag.key(), 7);

  DBTag rewritten;
  rewritten.data(254, 255, 65535);
  EXPECT_EQ(rewritten.number(), 0xFEFFFFFFu);
  rewritten.number(0x01020304u);
  EXPECT_EQ(rewritten, DBTag(1, 2, 0x0304));
}

TEST(DBTag, DefaultTagIsNoEntry) {
  const DBTag tag;
  EXPECT_EQ(tag.table(), 255);
  EXPECT_EQ(tag.source(), 255);
  EXPECT_EQ(tag.key(), 0);
  EXPECT_EQ(tag.number(), 0xFFFF0000u);
  EXPECT_TRUE(tag == DBTag(0xFFFF0000u));
  EXPECT_TRUE(tag == 0xFFFF0000u);
  EXPECT_FALSE(tag != DBTag(0xFFFF0000u));
  // This number also has table 255, but source 0, so it is a different tag from the default.
  EXPECT_TRUE(tag != 0xFF000000u);
}

TEST(DBTag, OrdersByTableThenSourceThenKey) {
  EXPECT_LT(DBTag(1, 255, 65535).number(), DBTag(2, 0, 0).number());
  EXPECT_LT(DBTag(2, 0, 65535).number(), DBTag(2, 1, 0).number());
  // The highest tag below table 255 still sorts before the lowest one in it.
  EXPECT_LT(DBTag(254, 255, 65535).number(), DBTag(255, 0, 0).number());
}
