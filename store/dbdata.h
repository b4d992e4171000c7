// DBData: the owned byte string of one store entry.
#ifndef TABTOOLS_STORE_DBDATA_H_
#define TABTOOLS_STORE_DBDATA_H_

#include <cstddef>
#include <cstring>
#include <new>

#include "types.h"

class Database;

// memcpy for the entries' bytes, most of them short: up to 64 bytes in two
// moves that may overlap, made in place of a call.
inline void copy_entry_bytes(void* target, const void* source, std::size_t size) {
  auto* to = static_cast<unsigned char*>(target);
  const auto* from = static_cast<const unsigned char*>(source);
  if (size >= 16 && size <= 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size > 32 && size <= 64) {
    std::memcpy(to, from, 32);
    std::memcpy(to + size - 32, from + size - 32, 32);
  } else if (size > 0) {
    std::memcpy(to, from, size);
  }
}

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

  word length() const { return static_cast<word>(p_length[0] | p_length[1] << 8); }

  // Copies the first min(length, length()) bytes into target; the rest of
  // target is untouched.
  void read(void* target, word length) const {
    const word own = this->length();
    const word count = length < own ? length : own;
    copy_entry_bytes(target, bytes(), count);
  }

  // Replaces the bytes with a copy of length bytes from source. Returns false
  // when the new block cannot be obtained; the old bytes are then kept.
  bool write(const void* source, word length);

 private:
  friend class Database;

  static constexpr byte heap_flag = 1;    // the bytes are in a heap block
  static constexpr byte placed_flag = 2;  // the object lives in a store's block
  static constexpr word inline_size = 8;

  DBData() = default;
  static constexpr std::size_t head_size = 3;

  void length(word length) {
    p_length[0] = static_cast<byte>(length);
    p_length[1] = static_cast<byte>(length >> 8);
  }

  // The room a placed object of length bytes takes in a block, a multiple
  // of the object's alignment.
  static std::size_t placed_size(word length) {
    const std::size_t align = alignof(DBData);
    const std::size_t size = (head_size + std::size_t{length} + align - 1) / align * align;
    return size < sizeof(DBData) ? sizeof(DBData) : size;
  }
  // Builds an object in the placed_size(length) bytes at `at`, holding a
  // copy of length bytes from dat right behind its head. The caller owns
  // the room and ends the object with ~DBData(), never with delete.
  static DBData* place(void* at, const void* dat, word length) {
    DBData* placed = new (at) DBData();
    placed->length(length);
    placed->p_flags = placed_flag;
    // Through the block's own address: the bytes run on behind the object.
    copy_entry_bytes(static_cast<byte*>(at) + head_size, dat, length);
    return placed;
  }
  // The same for length bytes that lie at at + head_size already, where the
  // head may take the head_size bytes before them (an archive's bytes read
  // whole into a block: the entry record's last three). Needs length of at
  // least inline_size, so that the object lies within the entry's room.
  static DBData* place_over(byte* at, word length) {
    byte first[inline_size];
    std::memcpy(first, at + head_size, inline_size);
    DBData* placed = new (at) DBData();
    placed->length(length);
    placed->p_flags = placed_flag;
    std::memcpy(placed->p_bytes, first, inline_size);
    return placed;
  }
  bool is_placed() const { return (p_flags & placed_flag) != 0; }
  // Whether ending the object frees anything: a heap block, or the object
  // itself when it was made with new.
  bool holds_memory() const { return p_flags != placed_flag; }

  const byte* bytes() const {
    if ((p_flags & heap_flag) != 0) return heap_block();
    return reinterpret_cast<const byte*>(this) + head_size;
  }
  byte* heap_block() const {
    byte* block = nullptr;
    std::memcpy(&block, p_bytes, sizeof block);
    return block;
  }

  // Two bytes, low first, that need no alignment: an object placed over an
  // archive's bytes lies where its entry does.
  byte p_length[2] = {};
  byte p_flags = 0;
  // The bytes (a placed object's run on behind the object), or the address
  // of the heap block.
  byte p_bytes[inline_size] = {};
};

#endif  // TABTOOLS_STORE_DBDATA_H_
