// Database: the blocks that hold the entries the loaders add.
#include "store/database.h"

#include <cstdlib>
#include <new>

#include "store/memory_advice.h"

namespace {

// Room asked for beyond a reservation: enough for any entry.
constexpr std::size_t spare_block_size = 1 << 20;
// The most a new block takes beyond what was asked for.
constexpr std::size_t largest_growth = std::size_t{1} << 26;

}  // namespace

// A block's bytes follow its head.
struct Database::s_data_block {
  s_data_block* next;
  byte* bytes() { return reinterpret_cast<byte*>(this + 1); }
};

bool Database::reserve_room(std::size_t size) {
  if (static_cast<std::size_t>(p_room_end - p_room) >= size) return true;
  // Loads that follow one another (a table file each) share blocks that
  // grow with the store: few blocks, each large enough for huge pages. Room
  // never touched costs no memory.
  const std::size_t grown = p_block_bytes < largest_growth ? p_block_bytes : largest_growth;
  std::size_t block = size < grown ? grown : size;
  void* memory = std::malloc(sizeof(s_data_block) + block);
  if (memory == nullptr && block > size) memory = std::malloc(sizeof(s_data_block) + (block = size));
  if (memory == nullptr) return false;
  advise_huge_pages(memory, sizeof(s_data_block) + block);
  p_blocks = new (memory) s_data_block{p_blocks};
  p_room = p_blocks->bytes();
  p_room_end = p_room + block;
  p_block_bytes += block;
  return true;
}

void* Database::claim_new_block(std::size_t size) {
  if (!reserve_room(size < spare_block_size ? spare_block_size : size)) return nullptr;
  return claim_room(size);
}

void Database::release_data(DBData* data) {
  if (data == nullptr) return;
  if (data->holds_memory()) --p_nb_holding;
  if (data->is_placed()) {
    data->~DBData();
  } else {
    delete data;
  }
}

void Database::free_blocks() {
  p_room = p_room_end = nullptr;
  p_block_bytes = 0;
  while (p_blocks != nullptr) {
    s_data_block* next = p_blocks->next;
    std::free(p_blocks);
    p_blocks = next;
  }
}
