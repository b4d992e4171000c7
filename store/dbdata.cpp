// DBData: copying in and out of the object, a heap block or a store's block.
#include "store/dbdata.h"

#include <cstring>
#include <new>

DBData::DBData(const void* dat, word length) { write(dat, length); }

DBData::DBData(const DBData* pdat) { write(pdat->bytes(), pdat->length()); }

DBData::~DBData() {
  static_assert(offsetof(DBData, p_bytes) == head_size, "the bytes follow the head");
  if ((p_flags & heap_flag) != 0) delete[] heap_block();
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
  this->length(length);
  return true;
}
