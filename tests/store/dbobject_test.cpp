// Tests of DBObject: its state transitions, and a derived object kept in a store.
#include "store/dbobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "store/database.h"

namespace {

// A monster whose state is one entry: hit points and a name of up to 8 bytes.
class Monster : public DBObject {
 public:
  word hit_points = 0;
  char name[8] = {};

  // The members are summed because sizeof the class would also count the base part and padding,
  // which are not saved. The result is 2 + 8 = 10.
  word state_length() const override { return sizeof hit_points + sizeof name; }
  void save_state(void* target) const override {
    byte* out = static_cast<byte*>(target);
    // The low byte goes first, so 300 is saved as 44 and 1, whatever the byte order of the
    // machine.
    out[0] = static_cast<byte>(hit_points);
    out[1] = static_cast<byte>(hit_points >> 8);
    std::memcpy(out + 2, name, sizeof name);
  }
  bool load_state(const void* source, word length) override {
    // The length is checked before a field is touched, so refused data leaves the object as it
    // was.
    if (length != state_length()) return false;
    const byte* in = static_cast<const byte*>(source);
    hit_points = static_cast<word>(in[0] | in[1] << 8);
    std::memcpy(name, in + 2, sizeof name);
    return true;
  }

  byte stored() const { return dbdata(); }
  byte locked() const { return readonly(); }

  // How a caller stores, reads, rewrites and drops such an object.
  void insert_into(Database* db, byte table) {
    std::vector<byte> bytes(state_length());
    save_state(bytes.data());
    // The store picks the key, so the object learns its tag only from the result of the insert.
    end_insert(db->insert(table, bytes.data(), state_length()));
  }
  bool select_from(const Database& db, DBTag source, bool read_only) {
    std::vector<byte> bytes(db.entry_length(source));
    // An absent tag has length 0, which gives an empty buffer and ends the read before select is
    // called.
    if (bytes.empty() || !db.select(bytes.data(), source, static_cast<word>(bytes.size()))) return false;
    if (!load_state(bytes.data(), static_cast<word>(bytes.size()))) return false;
    // Tag and flags change only after the bytes have been loaded; a failed read keeps the earlier
    // ones.
    end_select(source, read_only);
    return true;
  }
  void update_in(Database* db) {
    std::vector<byte> bytes(state_length());
    save_state(bytes.data());
    db->update(tag(), bytes.data(), state_length());
    end_update();
  }
  bool remove_from(Database* db) {
    // The object's own tag names the entry, so it must be used before end_remove resets it to 0.
    if (!db->remove(tag())) return false;
    end_remove();
    return true;
  }
};

struct s_object_state {
  dword tag;
  byte stored;
  byte locked;
};

void expect_state(const Monster& m, s_object_state expected) {
  EXPECT_EQ(m.tag().number(), expected.tag);
  EXPECT_EQ(m.stored(), expected.stored);
  EXPECT_EQ(m.locked(), expected.locked);
}

}  // namespace

TEST(DBObject, TransitionsBetweenStates) {
  const DBTag t(4, 1, 2);
  const DBTag u(5, 1, 3);
  Monster m;
  expect_state(m, {0xFFFF0000u, 0, 0});

  m.end_select(t, false);
  expect_state(m, {t.number(), 1, 0});
  m.end_remove();
  // After a removal the tag is 0, not the default tag, and the object is locked until an insert or
  // a writable select clears that.
  expect_state(m, {0, 0, 1});
  m.end_insert(t);
  expect_state(m, {t.number(), 1, 0});
  m.end_select(t, true);
  expect_state(m, {t.number(), 1, 1});
  m.end_update();
  // Neither update call changes the tag or the flags, even on a locked object.
  m.DBupdate();
  expect_state(m, {t.number(), 1, 1});
  m.is_not_dbdata();
  expect_state(m, {t.number(), 0, 1});
  m.is_dbdata();
  expect_state(m, {t.number(), 1, 1});
  m.end_insert(u);
  expect_state(m, {u.number(), 1, 0});
  // Setting the tag by hand leaves both flags alone, so an object can count as stored while it
  // carries the default tag.
  m.tag(DBTag());
  expect_state(m, {0xFFFF0000u, 1, 0});
}

TEST(DBObject, LivesInAStore) {
  Database db(16);
  Monster orc;
  orc.hit_points = 300;
  // Four bytes include the closing zero, which the string comparison below needs.
  std::memcpy(orc.name, "orc", 4);
  orc.insert_into(&db, 9);
  EXPECT_EQ(orc.tag(), DBTag(9, 1, 0));
  expect_state(orc, {DBTag(9, 1, 0).number(), 1, 0});

  Monster copy;
  ASSERT_TRUE(copy.select_from(db, orc.tag(), true));
  EXPECT_EQ(copy.hit_points, 300);
  EXPECT_STREQ(copy.name, "orc");
  expect_state(copy, {orc.tag().number(), 1, 1});

  orc.hit_points = 12;
  orc.update_in(&db);
  // The second object holds its own state and sees the new 12 only by reading the entry again.
  ASSERT_TRUE(copy.select_from(db, orc.tag(), false));
  EXPECT_EQ(copy.hit_points, 12);

  const DBObject& base = copy;
  EXPECT_EQ(base.state_length(), 10);
  ASSERT_TRUE(copy.remove_from(&db));
  expect_state(copy, {0, 0, 1});
  EXPECT_EQ(db.nb_entry(), 0u);
  // The entry was removed through the other object. This one still has its old tag, but the store
  // no longer finds it.
  EXPECT_FALSE(orc.select_from(db, DBTag(9, 1, 0), false));
}
