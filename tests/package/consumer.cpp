// A program outside the project: keeps objects in the installed store,
// writes them to an archive, reads them back and checks every step.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "prefixed_include.h"
#include "store/database.h"
#include "store/dbobject.h"

namespace {

// A price list item whose state is one 10-byte entry: a price and a code.
class Item : public DBObject {
 public:
  // Copies at most six characters and no terminator. A shorter code keeps the zeros p_code starts
  // with, so "LAMP" is followed by two zero bytes and same_as() can compare all six.
  Item(dword price, const char* code) : p_price(price) {
    std::memcpy(p_code, code, std::min(std::strlen(code), sizeof p_code));
  }

  word state_length() const override { return sizeof p_price + sizeof p_code; }
  void save_state(void* target) const override {
    byte* out = static_cast<byte*>(target);
    // Low byte first whatever the host's byte order: 1250 is 0x04E2 and is stored as E2 04 00 00.
    for (unsigned i = 0; i < sizeof p_price; ++i) out[i] = static_cast<byte>(p_price >> (8 * i));
    std::memcpy(out + sizeof p_price, p_code, sizeof p_code);
  }
  // A wrong length is refused before any member changes, so the item keeps its old state on
  // failure.
  bool load_state(const void* source, word length) override {
    if (length != state_length()) return false;
    const byte* in = static_cast<const byte*>(source);
    // The loop only ORs bits in, so the old price has to be cleared first.
    p_price = 0;
    for (unsigned i = 0; i < sizeof p_price; ++i) p_price |= dword{in[i]} << (8 * i);
    std::memcpy(p_code, in + sizeof p_price, sizeof p_code);
    return true;
  }

  bool same_as(const Item& other) const {
    return p_price == other.p_price && std::memcmp(p_code, other.p_code, sizeof p_code) == 0;
  }

 private:
  dword p_price;
  char p_code[6] = {};
};

int passed = 0;
int failed = 0;

// A failed check does not stop the run; it is counted, and main turns the count into the exit
// status.
void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  ++(ok ? passed : failed);
}

// save_state() is given no buffer size, so bytes must hold state_length(): 10 of its 16 here. What
// insert() returns goes to the item through end_insert(), and main checks the tags after that.
void store(Database* db, Item* item, byte table) {
  byte bytes[16];
  item->save_state(bytes);
  item->end_insert(db->insert(table, bytes, item->state_length()));
}

bool fetch(const Database& db, DBTag tag, Item* item) {
  byte bytes[16];
  const word length = db.entry_length(tag);
  // The length is checked before select() fills the 16-byte buffer. end_select() is reached only
  // once the state has loaded.
  if (length > sizeof bytes || !db.select(bytes, tag, length)) return false;
  if (!item->load_state(bytes, length)) return false;
  item->end_select(tag, true);
  return true;
}

// Returns -1 when the file cannot be opened, which can never equal the size main expects.
long file_size(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  return size;
}

}  // namespace

// argv[1]: a directory to write the archive into.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string archive = std::string(argv[1]) + "/items.dba";
  Item lamp(1250, "LAMP");
  Item rope(399, "ROPE");
  check(prefixed_include_works(), "the headers work as <tabtools/store/database.h>");
  Database db(16);
  store(&db, &lamp, 7);
  store(&db, &rope, 7);
  check(lamp.tag() == DBTag(7, 1, 0) && rope.tag() == DBTag(7, 1, 1), "insert gives keys 0 and 1");
  check(db.save_dba_file(archive.c_str(), 1) == e_file_result::ok, "archive saved");
  check(file_size(archive.c_str()) == 16 + 2 * (6 + 10), "archive is 48 bytes");

  Database reread(16);
  check(reread.load_dba_file(archive.c_str(), 2) == e_file_result::ok, "archive loaded as source 2");
  // Both start with a price and code unlike the stored items', so same_as() holds only if fetch()
  // really loaded them.
  Item first(0, "");
  Item second(0, "");
  // The tag's middle number is 2 here, the source given to load_dba_file(), where the items were
  // inserted under 1; table and key stay the same.
  check(fetch(reread, DBTag(7, 2, 0), &first) && first.same_as(lamp), "first item read back");
  check(fetch(reread, DBTag(7, 2, 1), &second) && second.same_as(rope), "second item read back");
  check(reread.load_dba_file("no such file.dba", 2) == e_file_result::cannot_open,
        "a missing archive cannot be opened");
  std::printf("consumer: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
