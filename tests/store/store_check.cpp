// Invariant checks and the reference sort used by the store tests.
#include "store_check.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#include "temp_dir.h"

// Returns an empty string when every rule holds, otherwise the text of the first broken one, since
// each check returns at once.
std::string check_store(const Database& db) {
  const dword size = db.list_size();
  if (size < 16) return "fewer than 16 slots";
  if (db.nb_entry() >= size) return "no free slot";
  for (dword i = 0; i < size; ++i) {
    const DBTag tag = db.get_tag(i);
    const bool entry = i < db.nb_entry();
    // Fails both ways: an entry whose table is 255, or a free slot whose table is not.
    if (entry == (tag.table() == 255)) return "slot " + std::to_string(i) + " has the wrong kind of tag";
    if (i > 0 && tag.number() < db.get_tag(i - 1).number()) {
      return "slot " + std::to_string(i) + " is out of order";
    }
    byte probe = 0;
    // Asking for a single byte is enough, as select must refuse a free slot.
    if (!entry && db.select(&probe, i, 1)) return "free slot " + std::to_string(i) + " has data";
  }
  return "";
}

std::vector<byte> entry_bytes(const Database& db, dword index) {
  std::vector<byte> out(db.entry_length(index));
  if (!out.empty()) db.select(out.data(), index, static_cast<word>(out.size()));
  return out;
}

// Equal numbers are not swapped with each other, yet can change order: 2, 1a, 1b becomes 1b, 1a, 2
// on the first swap.
void literal_exchange_sort(s_Database_entry* list, dword size) {
  for (dword i = 0; i < size; ++i) {
    // Stopping at i + 1 keeps the unsigned j from wrapping below zero.
    for (dword j = size - 1; j >= i + 1; --j) {
      if (list[j].tag.number() < list[i].tag.number()) std::swap(list[i], list[j]);
    }
  }
}

// A 16-byte header starts with the count, low byte first. Table 3, key 258 and two data bytes give
// the record 3 0 2 1 2 0, then the data.
std::vector<byte> archive_image(const std::vector<s_test_entry>& entries) {
  std::vector<byte> out(16, 0);
  const dword count = static_cast<dword>(entries.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<byte>(count >> (8 * i));
  for (const s_test_entry& e : entries) {
    const word length = static_cast<word>(e.data.size());
    const byte record[6] = {e.table, 0, static_cast<byte>(e.key), static_cast<byte>(e.key >> 8),
                            static_cast<byte>(length), static_cast<byte>(length >> 8)};
    out.insert(out.end(), record, record + 6);
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  return out;
}

std::string temp_path(const std::string& name) {
  // Removed when the test process ends.
  static const TempDir folder;
  return folder.path(name);
}

bool write_file(const std::string& path, const std::vector<byte>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A file that can't be opened gives an empty vector, just like an empty file.
std::vector<byte> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<byte>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each tag gets its own archive because records carry no source; it is passed to the load instead.
void load_tags(Database* db, std::initializer_list<DBTag> tags) {
  const std::string path = temp_path("load_tags.dba");
  for (const DBTag tag : tags) {
    write_file(path, archive_image({{tag.table(), tag.key(), {static_cast<byte>(tag.key())}}}));
    db->load_dba_file(path.c_str(), tag.source());
  }
  std::remove(path.c_str());
}
