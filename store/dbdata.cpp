// DBData: copying in and out of an owned block.
#include "store/dbdata.h"

#include <cstring>
#include <new>

DBData::DBData(const void* dat, word length) { write(dat, length); }

DBData::DBData(const DBData* pdat) { write(pdat->p_data, pdat->p_length); }

DBData::~DBData() { delete[] p_data; }

void DBData::read(void* target, word length) const {
  const word count = length < p_length ? length : p_length;
  if (count > 0) std::memcpy(target, p_data, count);
}

bool DBData::write(const void* source, word length) {
  byte* block = nullptr;
  if (length > 0) {
    block = new (std::nothrow) byte[length];
    if (block == nullptr) return false;
    std::memcpy(block, source, length);
  }
  delete[] p_data;
  p_data = block;
  p_length = length;
  return true;
}
