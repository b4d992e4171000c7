// Database: the blocks that hold the entries the loaders add.
#include "store/database.h"

#include <cstdlib>
#include <new>

namespace {

// Room asked for beyond a reservation: enough for any entry.
constexpr std::size_t spare_block_size = 1 << 20;

}  // namespace

// A block's bytes follow its head.
struct Database::s_data_block {
  s_data_block* next;
  std::size_t size;
  std::size_t used;
  byte* bytes() { return reinterpret_cast<byte*>(this + 1); }
};

bool Database::reserve_room(std::size_t size) {
  if (p_blocks != nullptr && p_blocks->size - p_blocks->used >= size) return true;
  void* memory = std::malloc(sizeof(s_data_block) + size);
  if (memory == nullptr) return false;
  p_blocks = new (memory) s_data_block{p_blocks, size, 0};
  return true;
}

void* Database::claim_room(std::size_t size) {
  if ((p_blocks == nullptr || p_blocks->size - p_blocks->used < size) &&
      !reserve_room(size < spare_block_size ? spare_block_size : size)) {
    return nullptr;
  }
  void* room = p_blocks->bytes() + p_blocks->used;
  p_blocks->used += size;
  return room;
}

void Database::release_data(DBData* data) {
  if (data == nullptr) return;
  if (data->is_placed()) {
    data->~DBData();
  } else {
    delete data;
  }
}

void Database::free_blocks() {
  while (p_blocks != nullptr) {
    s_data_block* next = p_blocks->next;
    std::free(p_blocks);
    p_blocks = next;
  }
}
