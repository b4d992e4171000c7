// DBData: the owned byte string of one store entry.
#ifndef TABTOOLS_STORE_DBDATA_H_
#define TABTOOLS_STORE_DBDATA_H_

#include <cstddef>

#include "store/types.h"

class Database;

// Holds 0 to 65,535 bytes. Bytes are copied in and out; no caller ever sees
// where they are kept: up to eight in the object itself, more in a heap
// block of its own. The entries a load adds live in one block the store
// owns, each object followed by its bytes, until one is rewritten.
class DBData {
 public:
  // Copies length bytes from dat. If the block cannot be obtained the object
  // stays empty, so length() differs from the length asked for.
  DBData(const void* dat, word length);
  // An independent copy of pdat's bytes (empty if memory runs out, as above).
  explicit DBData(const DBData* pdat);
  DBData(const DBData&) = delete;
  DBData& operator=(const DBData&) = delete;
  ~DBData();

  word length() const { return p_length; }

  // Copies the first min(length, length()) bytes into target; the rest of
  // target is untouched.
  void read(void* target, word length) const;

  // Replaces the bytes with a copy of length bytes from source. Returns false
  // when the new block cannot be obtained; the old bytes are then kept.
  bool write(const void* source, word length);

 private:
  friend class Database;

  static constexpr byte heap_flag = 1;    // the bytes are in a heap block
  static constexpr byte placed_flag = 2;  // the object lives in a store's block
  static constexpr word inline_size = 8;

  DBData() = default;
  // The room a placed object of length bytes takes in a block, a multiple
  // of the object's alignment.
  static std::size_t placed_size(word length);
  // Builds an object in the placed_size(length) bytes at `at`, holding a
  // copy of length bytes from dat right behind its head. The caller owns
  // the room and ends the object with ~DBData(), never with delete.
  static DBData* place(void* at, const void* dat, word length);
  bool is_placed() const { return (p_flags & placed_flag) != 0; }

  const byte* bytes() const;
  byte* heap_block() const;

  word p_length = 0;
  byte p_flags = 0;
  // The bytes (a placed object's run on behind the object), or the address
  // of the heap block.
  byte p_bytes[inline_size] = {};
};

#endif  // TABTOOLS_STORE_DBDATA_H_
