// Shared checks of the store's invariants, and a literal exchange sort.
#ifndef TABTOOLS_TESTS_STORE_STORE_CHECK_H_
#define TABTOOLS_TESTS_STORE_STORE_CHECK_H_

#include <initializer_list>
#include <string>
#include <vector>

#include "store/database.h"

// Returns an empty string when every invariant of the store holds, else a
// description of the first one broken: entries sorted and below every free
// slot, free slots of table 255 without data, one slot free at least, at
// least 16 slots, nb_entry() counting the slots with data.
std::string check_store(const Database& db);

// The bytes of the entry at index (empty when there is none).
std::vector<byte> entry_bytes(const Database& db, dword index);

// The exchange sort word for word, over all size slots: the arrangement the
// store must leave.
void literal_exchange_sort(s_Database_entry* list, dword size);

struct s_test_entry {
  byte table;
  word key;
  std::vector<byte> data;
};

// The bytes of an archive holding entries in the order given.
std::vector<byte> archive_image(const std::vector<s_test_entry>& entries);

// A path in a fresh temporary folder of this test process.
std::string temp_path(const std::string& name);
bool write_file(const std::string& path, const std::vector<byte>& bytes);
std::vector<byte> read_file(const std::string& path);

// Puts each tag into db by loading a one-entry archive under the tag's
// source, so any arrangement of tags can be built, equal ones included.
// Each entry holds one byte: the low byte of its key.
void load_tags(Database* db, std::initializer_list<DBTag> tags);

#endif  // TABTOOLS_TESTS_STORE_STORE_CHECK_H_
