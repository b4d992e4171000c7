// DBData: copying in and out of the object, a heap block or a store's block.
#include "store/dbdata.h"

#include <cstring>
#include <new>

namespace {

constexpr std::size_t head_size = 3;

}  // namespace

DBData::DBData(const void* dat, word length) { write(dat, length); }

DBData::DBData(const DBData* pdat) { write(pdat->bytes(), pdat->p_length); }

DBData::~DBData() {
  if ((p_flags & heap_flag) != 0) delete[] heap_block();
}

std::size_t DBData::placed_size(word length) {
  static_assert(offsetof(DBData, p_bytes) == head_size, "the bytes follow a three-byte head");
  const std::size_t align = alignof(DBData);
  const std::size_t size = (head_size + std::size_t{length} + align - 1) / align * align;
  return size < sizeof(DBData) ? sizeof(DBData) : size;
}

DBData* DBData::place(void* at, const void* dat, word length) {
  DBData* placed = new (at) DBData();
  placed->p_length = length;
  placed->p_flags = placed_flag;
  // Through the block's own address: the bytes run on behind the object.
  if (length > 0) std::memcpy(static_cast<byte*>(at) + head_size, dat, length);
  return placed;
}

byte* DBData::heap_block() const {
  byte* block = nullptr;
  std::memcpy(&block, p_bytes, sizeof block);
  return block;
}

const byte* DBData::bytes() const {
  if ((p_flags & heap_flag) != 0) return heap_block();
  return reinterpret_cast<const byte*>(this) + head_size;
}

void DBData::read(void* target, word length) const {
  const word count = length < p_length ? length : p_length;
  if (count > 0) std::memcpy(target, bytes(), count);
}

bool DBData::write(const void* source, word length) {
  static_assert(sizeof(byte*) <= inline_size, "a heap block's address fits in place of the bytes");
  byte* block = nullptr;
  if (length > inline_size) {
    block = new (std::nothrow) byte[length];
    if (block == nullptr) return false;
    std::memcpy(block, source, length);
  }
  byte* old = (p_flags & heap_flag) != 0 ? heap_block() : nullptr;
  if (block != nullptr) {
    std::memcpy(p_bytes, &block, sizeof block);
    p_flags = static_cast<byte>(p_flags | heap_flag);
  } else {
    // Short bytes go into the object; source may be the old bytes themselves.
    if (length > 0) std::memmove(p_bytes, source, length);
    p_flags = static_cast<byte>(p_flags & ~heap_flag);
  }
  delete[] old;
  p_length = length;
  return true;
}
