// The store against a word-for-word model of its operations, over random
// operation sequences that include archive loads with equal tags.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "store/database.h"
#include "store_check.h"

namespace {

// Every operation as the store's rules state it: append behind the entries,
// exchange-sort all slots, grow by doubling with (255, 0, 0) slots.
class ReferenceStore {
 public:
  struct s_slot {
    DBTag tag;
    bool used;
    std::vector<byte> data;
  };

  ReferenceStore() : p_slots(16, s_slot{DBTag(), false, {}}) {}

  DBTag insert(byte table, byte source, const std::vector<byte>& data) {
    if (data.empty() || table == 255) return DBTag();
    const DBTag tag(table, source, search_free_key(table, source));
    if (found(tag)) return DBTag();
    return append(tag, data);
  }

  DBTag copy(DBTag src, byte dest) {
    if (!found(src)) return DBTag();
    const DBTag tag(src.table(), dest, search_free_key(src.table(), dest));
    if (found(tag)) return DBTag();
    return append(tag, p_slots[search(src)].data);
  }

  bool remove(dword index) {
    if (index >= p_nb) return false;
    p_slots[index] = {DBTag(), false, {}};
    sort();
    --p_nb;
    return true;
  }

  void remove_table(byte table) {
    for (s_slot& slot : p_slots) {
      if (slot.used && slot.tag.table() == table) release(&slot);
    }
    sort();
  }

  void remove_source(byte source) {
    for (s_slot& slot : p_slots) {
      if (slot.used && slot.tag.source() == source) release(&slot);
    }
    sort();
  }

  void load(const std::vector<s_test_entry>& entries, byte source) {
    while (p_slots.size() <= p_nb + entries.size()) grow();
    for (const s_test_entry& e : entries) p_slots[p_nb++] = {DBTag(e.table, source, e.key), true, e.data};
    sort();
  }

  const std::vector<s_slot>& slots() const { return p_slots; }
  dword nb() const { return p_nb; }

 private:
  void release(s_slot* slot) {
    *slot = {DBTag(), false, {}};
    --p_nb;
  }

  DBTag append(DBTag tag, const std::vector<byte>& data) {
    p_slots[p_nb++] = {tag, true, data};
    sort();
    if (p_nb == p_slots.size()) grow();
    return tag;
  }

  void grow() { p_slots.resize(p_slots.size() * 2, s_slot{DBTag(255, 0, 0), false, {}}); }

  void sort() {
    const std::size_t n = p_slots.size();
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = n - 1; j > i; --j) {
        if (p_slots[j].tag.number() < p_slots[i].tag.number()) std::swap(p_slots[i], p_slots[j]);
      }
    }
  }

  dword search(DBTag tag) const {
    long low = 0, high = static_cast<long>(p_slots.size()) - 1, mid = 0;
    while (low <= high) {
      mid = (low + high) / 2;
      if (tag.number() < p_slots[mid].tag.number()) {
        high = mid - 1;
      } else if (tag.number() == p_slots[mid].tag.number()) {
        break;
      } else {
        low = mid + 1;
      }
    }
    return static_cast<dword>(mid);
  }

  bool found(DBTag tag) const {
    const dword p = search(tag);
    return p < p_nb && p_slots[p].tag == tag;
  }

  word search_free_key(byte table, byte source) const {
    dword p = search(DBTag(table, source, 0));
    if (p_slots[p].tag.key() != 0 || p_slots[p].tag.table() != table) return 0;
    word k = 0;
    while (true) {
      ++p;
      ++k;
      if (p >= p_slots.size()) return k;
      if (p_slots[p].tag.key() != k || p_slots[p].tag.table() != table) return k;
    }
  }

  std::vector<s_slot> p_slots;
  dword p_nb = 0;
};

std::string compare(const Database& db, const ReferenceStore& ref) {
  if (db.nb_entry() != ref.nb()) return "entry counts differ";
  if (db.list_size() != ref.slots().size()) return "list sizes differ";
  for (dword i = 0; i < db.list_size(); ++i) {
    const ReferenceStore::s_slot& slot = ref.slots()[i];
    if (db.get_tag(i) != slot.tag) return "tags differ at slot " + std::to_string(i);
    std::vector<byte> data(db.entry_length(i));
    if (!data.empty()) db.select(data.data(), i, static_cast<word>(data.size()));
    if (data != slot.data) return "data differs at slot " + std::to_string(i);
  }
  return "";
}

}  // namespace

TEST(Database, MatchesTheReferenceModel) {
  std::mt19937 random(77);
  auto pick = [&random](dword limit) { return std::uniform_int_distribution<dword>(0, limit - 1)(random); };
  const std::string path = temp_path("model.dba");
  for (int run = 0; run < 40; ++run) {
    Database db(16);
    ReferenceStore ref;
    word serial = 1;  // every entry's bytes are unique, so equal tags stay apart
    auto next_data = [&serial] {
      ++serial;
      return std::vector<byte>{static_cast<byte>(serial), static_cast<byte>(serial >> 8)};
    };
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE("run " + std::to_string(run) + " step " + std::to_string(step));
      const byte table = static_cast<byte>(pick(3));
      const byte source = static_cast<byte>(pick(3));
      switch (pick(8)) {
        case 0: {
          std::vector<s_test_entry> entries(pick(6));
          for (s_test_entry& e : entries) e = {static_cast<byte>(pick(3)), static_cast<word>(pick(4)), next_data()};
          ASSERT_TRUE(write_file(path, archive_image(entries)));
          ASSERT_EQ(db.load_dba_file(path.c_str(), source), e_file_result::ok);
          ref.load(entries, source);
          break;
        }
        case 1: {
          const DBTag tag = db.get_tag(pick(db.nb_entry() + 1));
          ASSERT_EQ(db.copy(tag, source), ref.copy(tag, source));
          break;
        }
        case 2: {
          const dword index = pick(db.nb_entry() + 1);
          ASSERT_EQ(db.remove(index), ref.remove(index));
          break;
        }
        case 3:
          if (pick(4) == 0) {
            db.remove_table(table);
            ref.remove_table(table);
          } else if (pick(3) == 0) {
            db.remove_source(source);
            ref.remove_source(source);
          }
          break;
        default: {
          const std::vector<byte> data = next_data();
          db.default_source(source);
          ASSERT_EQ(db.insert(table, data.data(), 2), ref.insert(table, source, data));
          break;
        }
      }
      ASSERT_EQ(compare(db, ref), "");
      ASSERT_EQ(check_store(db), "");
    }
  }
}
