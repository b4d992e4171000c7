// What the data section gives, in the order of its lines: the records,
// written to the table file in blocks, their count and the lines' messages.
#include "tabconv/data_output.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/table_format.h"

// Gathers records in one block and writes it whenever it fills, whether they come through the lane
// or through put. start comes first: it sizes the block, points the lane at it and writes the
// header on its own, so records begin in an empty block. A failed write leaves p_write_failed set.
bool DataOutput::start(const s_schema& schema, SafeFile* output, std::uint64_t most_records) {
  p_output = output;
  p_entry_size = schema.entry_size;
  const std::uint64_t most = std::max<std::uint64_t>(most_records, dbt_header_size);
  p_block_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(most, block_bytes));
  p_block.reset(new (std::nothrow)
                    unsigned char[p_block_bytes + p_entry_size + LineConversion::record_slack]);
  if (p_block == nullptr) return false;
  p_lane.records = p_block.get();
  const fs_dbtable_header header{static_cast<std::uint16_t>(schema.entry_size), schema.tableID, 0,
                                 0, 0};
  encode_table_header(header, p_block.get());
  p_lane.used = dbt_header_size;
  return flush();
}

bool DataOutput::flush() {
  if (p_lane.used == 0) return true;
  const bool written = p_output->write(p_block.get(), p_lane.used);
  // Emptied even after a failure, so a later flush returns true; p_write_failed still tells of it.
  p_lane.used = 0;
  if (!written) p_write_failed = true;
  return written;
}

bool DataOutput::put(const unsigned char* records, std::size_t size, std::size_t* taken) {
  const std::size_t entry_size = p_entry_size;
  // Rounded up to whole records, so entry_size must not be 0: 262144 bytes with records of 100
  // give 262200.
  const std::size_t full_block = (p_block_bytes + entry_size - 1) / entry_size * entry_size;
  std::size_t at = 0;
  bool written = true;
  while (written && at < size) {
    if (p_lane.used == 0 && size - at >= full_block) {
      written = p_output->write(records + at, full_block);
      // Advances even if the write failed, so taken includes the failed block.
      at += full_block;
      continue;
    }
    const std::size_t part = std::min(size - at, full_block - p_lane.used);
    std::memcpy(p_block.get() + p_lane.used, records + at, part);
    p_lane.used += part;
    at += part;
    if (p_lane.used >= p_block_bytes) written = flush();
  }
  *taken = at;
  if (!written) p_write_failed = true;
  return written;
}
