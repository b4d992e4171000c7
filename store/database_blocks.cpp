// Database: the blocks that hold the entries the loaders add.
#include "store/database.h"

#include <sys/mman.h>

#include <new>

#include "common/mapping_guard.h"
#include "store/large_memory.h"

namespace {

// The least room a block takes when a load outruns its reservation: any
// entry fits, and the blocks after it grow with the store. A load that
// needs a few bytes more than its file's size (entries of under 5 bytes)
// takes no megabyte for them.
constexpr std::size_t spare_block_size = 1 << 16;
// The most a new block takes beyond what was asked for.
constexpr std::size_t largest_growth = std::size_t{1} << 26;

}  // namespace

// A block's bytes follow its head.
struct Database::s_data_block {
  s_data_block* next;
  std::size_t size;  // as allocate_large told it, the head included
  byte* bytes() { return reinterpret_cast<byte*>(this + 1); }
};

bool Database::reserve_room(std::size_t size) {
  if (static_cast<std::size_t>(p_room_end - p_room) >= size) return true;
  // Loads that follow one another (a table file each) share blocks that
  // grow with the store: few blocks, the large ones in huge pages.
  const std::size_t grown = p_block_bytes < largest_growth ? p_block_bytes : largest_growth;
  const std::size_t head = sizeof(s_data_block);
  std::size_t block = head + (size < grown ? grown : size);
  // A block that only grows with the store fills whole huge pages: its
  // last one would otherwise take ordinary pages, a fault each.
  if (size < grown && block >= huge_page_size) {
    block = (block + huge_page_size - 1) / huge_page_size * huge_page_size;
  }
  void* memory = allocate_large(&block);
  if (memory == nullptr && block > head + size) memory = allocate_large(&(block = head + size));
  if (memory == nullptr) return false;
  p_blocks = new (memory) s_data_block{p_blocks, block};
  p_room = p_blocks->bytes();
  p_room_end = p_room + (block - head);
  p_block_bytes += block;
  return true;
}

void* Database::claim_new_block(std::size_t size) {
  if (!reserve_room(size < spare_block_size ? spare_block_size : size)) return nullptr;
  return claim_room(size);
}

const byte* Database::map_watched(int fd, std::size_t size) {
  // Read-only: nothing of the store writes there, so the pages stay the
  // file's own, and mapping them all at once costs less than a fault each.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (mapped == MAP_FAILED) return nullptr;
  if (!guard_mapping(mapped, size)) {
    ::munmap(mapped, size);
    return nullptr;
  }
  return static_cast<const byte*>(mapped);
}

void Database::unmap_watched(const byte* begin, std::size_t size) {
  unguard_mapping(begin);
  ::munmap(const_cast<byte*>(begin), size);
}

const byte* Database::map_file(int fd, std::size_t size) {
  s_mapped_file* file = new (std::nothrow) s_mapped_file{p_mapped, nullptr, size};
  if (file == nullptr) return nullptr;
  file->begin = map_watched(fd, size);
  if (file->begin == nullptr) {
    delete file;
    return nullptr;
  }
  p_mapped = file;
  return file->begin;
}

void Database::unmap_newest() {
  s_mapped_file* file = p_mapped;
  p_mapped = file->next;
  unmap_watched(file->begin, file->size);
  delete file;
}

const byte* Database::find_mapped(const byte* at, const s_mapped_file** hint) const {
  for (const s_mapped_file* file = p_mapped; file != nullptr; file = file->next) {
    if (!file->holds(at)) continue;
    if (hint != nullptr) *hint = file;
    return at;
  }
  return nullptr;
}

bool Database::mapping_cut() const {
  for (const s_mapped_file* file = p_mapped; file != nullptr; file = file->next) {
    if (mapping_cut_short(file->begin)) return true;
  }
  return false;
}

DBData* Database::in_file_object(const byte* bytes) {
  // Never used as an object: mapped_bytes tells it by its address.
  return reinterpret_cast<DBData*>(const_cast<byte*>(bytes));
}

void Database::release_data(DBData* data, const s_mapped_file** hint) {
  if (data == nullptr || mapped_bytes(data, hint) != nullptr) return;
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
    release_large(p_blocks, p_blocks->size);
    p_blocks = next;
  }
  while (p_mapped != nullptr) unmap_newest();
}
