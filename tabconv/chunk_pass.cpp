// The data lines read in chunks and converted on the pipeline's workers.
#include "tabconv/chunk_pass.h"

#include <algorithm>
#include <new>

bool ChunkPass::run(Pipeline* pipeline) {
  fit_to_input();
  // Without a worker to convert ahead, chunks read ahead only wait: one at
  // a time gives the same.
  if (pipeline->workers() == 0) p_slots = 1;
  if (!reserve()) return false;
  const e_pipeline_result result = pipeline->run(this, p_slots);
  // The pipeline's own memory was not to be had.
  if (!p_reader) return false;
  // Memory ran out for a chunk that was needed, or in a step.
  if (result == e_pipeline_result::out_of_memory || (!p_ended && p_reader->out_of_memory())) {
    p_input->fail_for_memory();
  }
  return true;
}

// Where the input tells its size: a chunk holds it all and a byte more (so
// that the read filling it meets its end), its lines give at most a record
// each, and no more chunks are kept than it fills. A small input so takes
// small memory, and a single chunk starts no worker.
void ChunkPass::fit_to_input() {
  std::uint64_t left = 0;
  if (!p_input->bytes_left(&left)) return;
  if (left < p_text_bytes) p_text_bytes = static_cast<std::size_t>(left) + 1;
  const std::uint64_t most_records = std::uint64_t{p_text_bytes} * p_conversion.schema().entry_size;
  if (most_records < p_chunk_bytes) p_chunk_bytes = static_cast<std::size_t>(most_records);
  const std::uint64_t chunks = left / p_text_bytes + 1;
  if (chunks < p_slots) p_slots = static_cast<std::size_t>(chunks);
}

// Every chunk's memory before the reader takes the input over, so that a
// shortage leaves the line-by-line pass to go on.
bool ChunkPass::reserve() {
  // A round ends before a record past p_chunk_bytes, so one record of this
  // table past them is the most it writes: small chunks take small room.
  const std::size_t entry_size = p_conversion.schema().entry_size;
  const std::size_t room = p_chunk_bytes + entry_size + LineConversion::record_slack;
  const std::size_t records = p_chunk_bytes / entry_size + 1;
  for (std::size_t slot = 0; slot < p_slots; ++slot) {
    s_chunk& chunk = p_chunks[slot];
    chunk.messages.warnings.warnings(p_warnings, false);
    chunk.records.reset(new (std::nothrow) unsigned char[room]);
    if (chunk.records == nullptr || !reserve_text(&chunk.text, p_text_bytes)) return false;
    if (!p_conversion.warn()) continue;
    chunk.marks.reset(new (std::nothrow) std::uint64_t[records]);
    if (chunk.marks == nullptr) return false;
  }
  return true;
}

e_produced ChunkPass::produce(std::size_t slot) {
  if (!p_reader) p_reader.emplace(p_input, p_text_bytes);
  s_chunk& chunk = p_chunks[slot];
  if (!p_reader->read(&chunk.text)) return e_produced::end;
  chunk.lines.emplace(chunk.text.text.get(), chunk.text.size, chunk.text.lines_before);
  chunk.messages.warnings.clear();
  chunk.messages.short_lines.clear();
  chunk.lane = s_lane{&*chunk.lines, chunk.records.get(), 0, 0, &chunk.messages.warnings,
                      &chunk.messages.short_lines};
  chunk.pending = false;
  chunk.ended = false;
  return e_produced::job;
}

// Up to the chunk's end, the end line, or a record that would not fit: that
// line is left pending, for the next round once these records are written.
bool ChunkPass::convert(std::size_t slot) {
  s_chunk& chunk = p_chunks[slot];
  LineReader& lines = *chunk.lines;
  s_lane& lane = chunk.lane;
  const std::size_t entry_size = p_conversion.schema().entry_size;
  bool more = chunk.pending || lines.next();
  chunk.pending = false;
  while (more) {
    if (is_end_line(lines.line())) {
      chunk.ended = true;
      break;
    }
    if (lane.used != 0 && lane.used + entry_size > p_chunk_bytes) {
      chunk.pending = true;
      break;
    }
    const std::uint64_t count = lane.count;
    p_conversion.convert(&lane, nullptr);
    p_conversion.convert_lines_ahead(&lines, &lane, [&]() -> std::size_t {
      return lane.used + entry_size <= p_chunk_bytes ? (p_chunk_bytes - lane.used) / entry_size
                                                     : 0;
    });
    // The plain lines ahead gave no warnings: their marks are the line's.
    if (chunk.marks != nullptr) {
      std::fill(chunk.marks.get() + count, chunk.marks.get() + lane.count, lane.warnings->count());
    }
    more = lines.next();
  }
  return true;
}

// What a round of the chunk's lines gave, in their order.
e_consumed ChunkPass::consume(std::size_t slot) {
  s_chunk& chunk = p_chunks[slot];
  s_line_messages& messages = p_out->messages();
  messages.short_lines.take(&chunk.messages.short_lines, chunk.messages.short_lines.count());
  std::size_t taken = 0;
  if (!p_out->put(chunk.lane.records, chunk.lane.used, &taken)) {
    stop_in_records(&chunk, taken);
    return e_consumed::stop;
  }
  messages.warnings.take(&chunk.messages.warnings, chunk.messages.warnings.count());
  p_out->add_count(chunk.lane.count);
  chunk.lane.count = 0;
  chunk.lane.used = 0;
  return chunk.pending ? e_consumed::again : after_lines(chunk);
}

// Line by line, the pass would have stopped after the line of the last
// record taken.
void ChunkPass::stop_in_records(s_chunk* chunk, std::size_t taken) {
  const std::size_t records = taken / p_conversion.schema().entry_size;
  p_out->add_count(records);
  // No record of the chunk written: none of its lines' warnings counts.
  const bool marked = chunk->marks != nullptr && records != 0;
  p_out->messages().warnings.take(&chunk->messages.warnings, marked ? chunk->marks[records - 1] : 0);
  p_ended = true;
}

// After the chunk's last line: the data section ends at the end line or
// where the input failed.
e_consumed ChunkPass::after_lines(const s_chunk& chunk) {
  if (!chunk.ended && !chunk.lines->failed() && !chunk.text.read_failed) return e_consumed::next;
  p_ended = true;
  p_out->end_line(chunk.ended);
  if (chunk.ended) return e_consumed::stop;
  p_input->fail(chunk.lines->failed() ? chunk.lines->nul_line() : 0);
  return e_consumed::stop;
}
