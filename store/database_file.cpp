// Database: reading table files and archives, writing archives.
#include "store/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/block_reader.h"
#include "common/file_classifier.h"
#include "common/mapping_guard.h"
#include "common/safe_file.h"
#include "store/entry_order.h"
#include "store/listing_text.h"

namespace {

// The archive writer fills blocks of this size before each write: 256 KiB
// take the file system some milliseconds less per million entries than
// 64 KiB.
constexpr std::size_t output_block_size = 1 << 18;
static_assert(output_block_size >= largest_entry_length && output_block_size >= dba_header_size,
              "a header, a record or any entry's data fits one output block");
static_assert(BlockReader::block_size >= largest_entry_length, "any record fits one input block");

// Collects the archive in blocks and hands each full one to the file.
class OutputBlocks {
 public:
  // An archive of total bytes in all takes a block of no more than that.
  OutputBlocks(SafeFile* file, std::uint64_t total)
      : p_file(file), p_size(static_cast<std::size_t>(std::min<std::uint64_t>(total, output_block_size))),
        p_block(new (std::nothrow) byte[p_size]) {}
  bool is_ready() const { return p_block != nullptr; }
  // Bytes the block has room for before it must be written out.
  std::size_t left() const { return p_size - p_used; }
  // Room for size more bytes (at most output_block_size), writing out the
  // full block first when needed; nullptr once a write failed.
  byte* room(std::size_t size) {
    if (p_size - p_used < size && !flush()) return nullptr;
    byte* at = p_block.get() + p_used;
    p_used += size;
    return at;
  }
  bool flush() {
    const bool ok = p_file->write(p_block.get(), p_used);
    p_used = 0;
    return ok;
  }

 private:
  SafeFile* p_file;
  const std::size_t p_size;  // of the block
  std::unique_ptr<byte[]> p_block;
  std::size_t p_used = 0;
};

// The largest archive read whole into one block, within what a block's
// size can count; a larger one is read in pieces that are copied.
constexpr std::uint64_t max_image_size = std::min<std::uint64_t>(std::uint64_t{1} << 40, SIZE_MAX / 2);
// What one read asks for: a piece that stays in the cache while its
// entries are kept.
constexpr std::size_t image_piece_size = std::size_t{1} << 19;

// Reads up to size bytes, at most image_piece_size, into at; 0 at the end
// of the file or on a read error.
std::size_t read_piece(int fd, byte* at, std::size_t size) {
  const std::size_t wanted = std::min(size, image_piece_size);
  for (;;) {
    const ssize_t got = ::read(fd, at, wanted);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

// Whether tags come ascending, each above the one before it and the first
// at least least: the store keeps such entries in the order they came.
struct s_ascent {
  std::uint64_t least;
  bool ascending = true;
  void see(DBTag tag) {
    ascending = ascending && tag.number() >= least;
    least = std::uint64_t{tag.number()} + 1;
  }
};

// The entries of a listing gathered between two formattings: few enough
// to stay in the cache.
constexpr dword listing_chunk = 2048;

// The tags of runs of one entry, of one length, gathered between two
// formattings.
struct s_lone_lines {
  explicit s_lone_lines(ListingBlocks* to) : listing(to) {}
  ListingBlocks* listing;
  word length = 0;
  dword nb = 0;
  dword tags[listing_chunk];
  void flush() {
    listing->put_tags(tags, nb, length);
    nb = 0;
  }
  // Gathers the runs from at on (the end of the run before at *end) that
  // take a byte or two: one entry each, of the length before, at a short
  // distance. Returns where the first other run begins, or where the
  // chunk filled.
  const byte* gather(const byte* at, const byte* last, dword* end) {
    // Copies of their own, which the stores of the tags cannot touch.
    dword next = *end;
    dword count = nb;
    while (at != last && count < listing_chunk) {
      // A token's second byte is there whenever its first has the high
      // bit set.
      const dword first = *at;
      const bool two = first >= 0x80;
      const dword second = two ? at[1] : 0;
      if ((first & 3) != 0 || second >= 0x80) break;
      next += ((first & 0x7F) | second << 7) >> 2;
      tags[count++] = next++;
      at += two ? 2 : 1;
    }
    nb = count;
    *end = next;
    return at;
  }
};

// Appends value in groups of 7 bits, the lowest first, each but the last
// with its high bit set; at most 10 bytes.
byte* put_varint(byte* at, std::uint64_t value) {
  for (; value >= 0x80; value >>= 7) *at++ = static_cast<byte>(value | 0x80);
  *at++ = static_cast<byte>(value);
  return at;
}

const byte* get_varint(const byte* at, std::uint64_t* value) {
  std::uint64_t read = 0;
  int shift = 0;
  for (; (*at & 0x80) != 0; shift += 7) read |= std::uint64_t{*at++ & 0x7Fu} << shift;
  *value = read | std::uint64_t{*at++} << shift;
  return at;
}

// What the walk of an archive to be listed learns: whether its entries
// ascend, how many there are, and their runs, entries of one length whose
// tags count on by one (as the records of a table file get them), so that
// the lines are made from the runs and the file is read once. A run takes
// a few bytes: a varint of its first tag's distance from the end of the
// run before, times 4, plus 2 when its length differs from that run's
// and 1 when it holds more than one entry; then the length (2 bytes) and
// the entries past two (a varint) when they are needed. An archive the
// store saved from table files takes a few bytes per table file; one
// whose keys leave gaps, one byte or two per entry.
class ListingPlan {
 public:
  ListingPlan() = default;
  ListingPlan(const ListingPlan&) = delete;
  ListingPlan& operator=(const ListingPlan&) = delete;
  ~ListingPlan() { std::free(p_bytes); }

  // Walks the archive of the reader, at its start, as far as its entries
  // are whole (the walk's findings into *found); false when the plan holds
  // no whole listing: entries out of order or equal, or no memory.
  bool walk(BlockReader* file, byte sourceID, s_archive_findings* found);
  dword nb_line() const { return p_nb_line; }
  // Writes the lines of the runs. Runs of one entry, as an archive whose
  // keys leave gaps has them, are gathered into chunks of tags.
  void list() const {
    ListingBlocks listing(p_nb_line);
    s_lone_lines lone(&listing);
    dword end = 0;
    for (const byte* at = p_bytes, *const last = p_bytes + p_used; at != last;) {
      at = lone.gather(at, last, &end);
      if (at == last) break;
      if (lone.nb == listing_chunk) {
        lone.flush();
        continue;
      }
      std::uint64_t token = 0;
      at = get_varint(at, &token);
      if ((token & 2) != 0) {
        lone.flush();
        lone.length = get_u16(at);
        at += 2;
      }
      std::uint64_t more = 0;
      if ((token & 1) != 0) at = get_varint(at, &more);
      const dword first = end + static_cast<dword>(token >> 2);
      end = first + ((token & 1) != 0 ? static_cast<dword>(more) + 2 : 1);
      if ((token & 1) == 0) {
        lone.tags[lone.nb++] = first;
        continue;
      }
      lone.flush();
      listing.put_run(DBTag(first), lone.length, end - first);
    }
    lone.flush();
    listing.finish();
  }

 private:
  // The most bytes a run takes.
  static constexpr std::size_t run_bytes = 5 + 2 + 5;
  // The gaps whose runs of one entry take a byte or two.
  static constexpr dword short_gap = dword{1} << 12;
  static_assert(((short_gap - 1) << 2) >> 14 == 0, "a short gap's token takes two bytes at most");

  // Where a walk is: the entries read whole, and of them the free table's;
  // the run being walked, from first up to end; the end and length of the
  // last run kept; where the next run goes, and where the room for a run
  // of the most bytes ends.
  struct s_walk {
    dword announced;
    byte sourceID;
    dword whole = 0;
    dword nb_free = 0;
    dword first = 0;
    dword end = 0;
    word length = 0;
    dword kept_end = 0;
    word kept_length = 0;
    byte* at = nullptr;
    byte* room_end = nullptr;
  };
  // Walks the entries whole in [p, limit), returning where the last one
  // ends; nullptr as walk's false.
  const byte* walk_piece(const byte* p, const byte* limit, s_walk* state);
  static const byte* walk_lone(const byte* p, const byte* limit, s_walk* walk);
  // Keeps walk's run; false when no memory is left for it.
  bool keep(s_walk* walk) {
    const dword count = walk->end - walk->first;
    const dword gap = walk->first - walk->kept_end;
    if (walk->at < walk->room_end && count == 1 && walk->length == walk->kept_length && gap < short_gap) {
      // A run of one entry at a short distance, as keys that leave gaps
      // give them: a byte or two.
      walk->at = put_gap(walk->at, gap);
    } else {
      p_used = static_cast<std::size_t>(walk->at - p_bytes);
      if (p_size - p_used < run_bytes && !grow()) return false;
      walk->room_end = p_bytes + p_size - run_bytes;
      walk->at = put_run(p_bytes + p_used, walk->first, walk->length, count, walk->kept_end, walk->kept_length);
    }
    walk->kept_end = walk->end;
    walk->kept_length = walk->length;
    return true;
  }

  // The run of one entry at gap (below short_gap) from the end of the run
  // before, of its length: its token, as put_run writes it, a byte or
  // two, written without a branch (at has room for two).
  static byte* put_gap(byte* at, dword gap) {
    const dword token = gap << 2;
    const bool two = token >= 0x80;
    at[0] = static_cast<byte>(token | (two ? 0x80u : 0u));
    at[1] = static_cast<byte>(token >> 7);
    return at + 1 + (two ? 1 : 0);
  }
  // Keeps the run of count entries of length bytes from tag first on,
  // which begins at or after the end of the run before, at *at (with room
  // for it); the plan's other members are the walk's until it ends.
  static byte* put_run(byte* at, dword first, word length, dword count, dword end, word last_length) {
    const bool new_length = length != last_length;
    const std::uint64_t token = std::uint64_t{first - end} << 2 | (new_length ? 2u : 0u) | (count > 1 ? 1u : 0u);
    at = put_varint(at, token);
    if (new_length) {
      put_u16(at, length);
      at += 2;
    }
    return count > 1 ? put_varint(at, count - 2) : at;
  }
  bool grow() {
    const std::size_t size = p_size == 0 ? std::size_t{1} << 12 : p_size * 2;
    void* grown = std::realloc(p_bytes, size);
    if (grown == nullptr) return false;
    p_bytes = static_cast<byte*>(grown);
    p_size = size;
    return true;
  }

  dword p_nb_line = 0;
  byte* p_bytes = nullptr;
  std::size_t p_used = 0;
  std::size_t p_size = 0;
};

// Bytes the file is known to hold after offset: 0 when its size cannot be
// told (a pipe), where the list then grows only as entries arrive.
std::uint64_t bytes_after(const BlockReader& file, std::uint64_t offset) {
  std::uint64_t size = 0;
  if (!file.regular_size(&size)) return 0;
  return size > offset ? size - offset : 0;
}

// What one read of a table file's records asks for: a piece that stays in
// the cache while its records are copied into the archive's blocks.
constexpr std::size_t pack_piece_size = std::size_t{1} << 18;
static_assert(pack_piece_size >= largest_entry_length, "any record fits one piece");

// Reads size bytes of fd from offset on into at; false when the file ends
// first (it was cut short) or a read fails.
bool read_at(int fd, byte* at, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, at, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// The regular file name open for reading, its first dbt_header_size bytes
// at header and its size at *size; -1 when it is none, is the standard
// output (console, when that is a regular file), or is shorter than that.
// Only a regular file is opened: a pipe opened and closed here could cost
// its writer what it writes.
int open_table(const char* name, const struct stat* console, byte* header, std::uint64_t* size) {
  struct stat status = {};
  if (::stat(name, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const bool usable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                      !(console != nullptr && console->st_dev == status.st_dev && console->st_ino == status.st_ino) &&
                      read_at(fd, header, dbt_header_size, 0);
  if (!usable) {
    ::close(fd);
    return -1;
  }
  *size = static_cast<std::uint64_t>(status.st_size);
  return fd;
}

// Writes count records of length bytes at records, each after its entry
// record of table, keys counting up from key; false once a write failed.
bool put_entries(OutputBlocks* out, byte table, dword key, word length, const byte* records, dword count) {
  const std::size_t step = dba_entry_size + std::size_t{length};
  byte head[dba_entry_size];
  encode_archive_entry({table, 0, 0, length}, head);
  for (dword i = 0; i < count;) {
    if (out->left() < step && !out->flush()) return false;
    const dword batch = static_cast<dword>(std::min<std::size_t>(count - i, out->left() / step));
    byte* at = out->room(batch * step);
    for (const dword end = i + batch; i < end; ++i, at += step, records += length) {
      std::memcpy(at, head, dba_entry_size);
      put_u16(at + 2, static_cast<word>(key + i));
      copy_entry_bytes(at + dba_entry_size, records, length);
    }
  }
  return true;
}

// The nb_record records of the table file open as fd, read piece by
// piece into piece, as entries from first_key on.
e_file_result put_table_file(OutputBlocks* out, int fd, const fs_dbtable_header& header, dword nb_record,
                             dword first_key, byte* piece) {
  const word length = header.f_length;
  const dword per_piece = static_cast<dword>(pack_piece_size / length);
  std::uint64_t offset = dbt_header_size;
  for (dword done = 0; done < nb_record;) {
    const dword count = std::min(per_piece, nb_record - done);
    if (!read_at(fd, piece, std::size_t{count} * length, offset)) return e_file_result::damaged;
    if (!put_entries(out, header.f_tableID, first_key + done, length, piece, count)) {
      return e_file_result::write_failed;
    }
    done += count;
    offset += std::uint64_t{count} * length;
  }
  return e_file_result::ok;
}

// The bytes of the entry record at p, all but its reserved byte, as a
// number: those of an entry of tag's table and key and length bytes.
constexpr std::uint64_t record_mask = 0xFFFFFFFF00FFu;
std::uint64_t record_bits(const byte* p) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, p, sizeof bits);
  return bits & record_mask;
}
std::uint64_t record_bits(dword tag, word length) {
  return (tag >> 24) | std::uint64_t{tag & 0xFFFFu} << 16 | std::uint64_t{length} << 32;
}

// The run of entries from tag end on, of length bytes, that goes on at p:
// how many of those whole before limit carry the next tags, up to most
// and within end's table and source (sourceID, which the file does not
// hold: past a last key the next tag has another). Each is compared
// whole at once.
dword run_ahead(const byte* p, const byte* limit, dword end, word length, byte sourceID, dword most) {
  const std::size_t step = dba_entry_size + std::size_t{length};
  // An entry of under 2 bytes leaves no 8 bytes to compare within it.
  if (length < 2 || (end >> 16 & 0xFFu) != sourceID) return 0;
  most = std::min(most, dword{0xFFFFu} - (end & 0xFFFFu));
  std::uint64_t expected = record_bits(end, length);
  dword count = 0;
  for (; count < most && static_cast<std::size_t>(limit - p) >= step && record_bits(p) == expected; ++count) {
    p += step;
    expected += std::uint64_t{1} << 16;
  }
  return count;
}

// The runs go into the plan's bytes as the walk finds them; the run being
// walked, where it begins and the end of the last one kept stay in a
// local copy while a piece is walked, so that the stores of the bytes make
// none of them be read again.
bool ListingPlan::walk(BlockReader* file, byte sourceID, s_archive_findings* found) {
  const byte* header = file->take(dba_header_size);
  if (header == nullptr) return true;
  ArchiveWalk::find_header(header, found);
  s_walk walk{found->header.f_nb_entry, sourceID};
  walk.at = walk.room_end = p_bytes;
  while (walk.whole < walk.announced) {
    // The next entry whole in the block, read on when it crosses its end.
    const byte* record = file->peek(dba_entry_size);
    if (record == nullptr || file->peek(dba_entry_size + std::size_t{get_u16(record + 4)}) == nullptr) break;
    const byte* const start = file->ahead();
    const byte* const walked = walk_piece(start, start + file->nb_ahead(), &walk);
    if (walked == nullptr) return false;
    file->skip(static_cast<std::size_t>(walked - start));
  }
  found->nb_whole = walk.whole;
  found->nb_free_table = walk.nb_free;
  const bool kept = walk.end == walk.first || keep(&walk);
  p_used = static_cast<std::size_t>(walk.at - p_bytes);
  p_nb_line = walk.whole - walk.nb_free;
  return kept;
}

// While the run walked is one entry of the length of the run kept
// before it, at a short distance from it, and the next entry starts a run
// of that length above it: keeps the run walked as its byte and walks on
// to that entry; anything else is left to walk_piece.
const byte* ListingPlan::walk_lone(const byte* p, const byte* limit, s_walk* walk) {
  const word length = walk->length;
  if (walk->end != walk->first + 1 || length != walk->kept_length) return p;
  const std::size_t step = dba_entry_size + std::size_t{length};
  const dword source = dword{walk->sourceID} << 16;
  dword first = walk->first;
  dword kept_end = walk->kept_end;
  dword whole = walk->whole;
  byte* at = walk->at;
  const dword announced = walk->announced;
  const byte* const room_end = walk->room_end;
  for (; first - kept_end < short_gap && at < room_end && whole < announced && static_cast<std::size_t>(limit - p) >= step;
       p += step, ++whole) {
    const dword tag = dword{p[0]} << 24 | source | get_u16(p + 2);
    if (get_u16(p + 4) != length || p[0] == DBTag::free_table || tag <= first + 1) break;
    at = put_gap(at, first - kept_end);
    kept_end = first + 1;
    first = tag;
  }
  walk->first = first;
  walk->end = first + 1;
  walk->kept_end = kept_end;
  walk->whole = whole;
  walk->at = at;
  return p;
}

const byte* ListingPlan::walk_piece(const byte* p, const byte* limit, s_walk* state) {
  s_walk walk = *state;
  while (walk.whole < walk.announced && limit - p >= dba_entry_size) {
    p = walk_lone(p, limit, &walk);
    if (walk.whole == walk.announced || limit - p < dba_entry_size) break;
    const fs_dbarchive_entry entry = decode_archive_entry(p);
    const std::size_t step = dba_entry_size + std::size_t{entry.f_length};
    if (static_cast<std::size_t>(limit - p) < step) break;
    ++walk.whole;
    p += step;
    if (entry.f_table == DBTag::free_table) {
      ++walk.nb_free;
      continue;
    }
    const dword tag = DBTag(entry.f_table, walk.sourceID, entry.f_key).number();
    if (tag != walk.end || entry.f_length != walk.length) {
      // Ascending: each tag above the one before it.
      if (tag < walk.end || (walk.end != walk.first && !keep(&walk))) return nullptr;
      walk.first = walk.end = tag;
      walk.length = entry.f_length;
    }
    const dword more = run_ahead(p, limit, ++walk.end, walk.length, walk.sourceID, walk.announced - walk.whole);
    p += more * step;
    walk.end += more;
    walk.whole += more;
  }
  *state = walk;
  return p;
}

}  // namespace

TablePack::~TablePack() { close_files(); }

void TablePack::close_files() {
  for (int i = 0; i < p_count; ++i) ::close(p_files[i].fd);
  p_count = 0;
  p_nb_entry = 0;
  p_total = dba_header_size;
}

bool TablePack::open(char* const* names, int count) {
  close_files();
  p_files.reset(new (std::nothrow) s_file[count > 0 ? count : 1]);
  p_order.reset(new (std::nothrow) int[count > 0 ? count : 1]);
  if (p_files == nullptr || p_order == nullptr) return false;
  struct stat console = {};
  const bool console_regular = ::fstat(STDOUT_FILENO, &console) == 0 && S_ISREG(console.st_mode);
  // The keys each table's files take, and the files of each table.
  dword keys[256] = {};
  int nb_files[256] = {};
  int nb_taken = 0;
  for (; nb_taken < count; ++nb_taken) {
    s_file& file = p_files[nb_taken];
    byte header[dbt_header_size];
    file.fd = open_table(names[nb_taken], console_regular ? &console : nullptr, header, &file.size);
    if (file.fd < 0) break;
    ++p_count;
    const s_table_findings found = find_table_file(header, dbt_header_size, true, file.size);
    file.header = found.header;
    const unsigned table = found.header.f_tableID;
    if (!found.whole_records() || found.free_table() || found.nb_record > nb_keys_per_table - keys[table]) break;
    file.nb_record = static_cast<dword>(found.nb_record);
    keys[table] += file.nb_record;
    ++nb_files[table];
    p_nb_entry += file.nb_record;
    p_total += (dba_entry_size + std::uint64_t{found.header.f_length}) * file.nb_record;
  }
  if (nb_taken < count) {
    close_files();
    return false;
  }
  // By table, and in the order given within one: a counting sort.
  int next[256];
  for (int table = 0, at = 0; table < 256; at += nb_files[table++]) next[table] = at;
  for (int i = 0; i < count; ++i) p_order[next[p_files[i].header.f_tableID]++] = i;
  return true;
}

e_file_result TablePack::save(const char* filename) const {
  SafeFile file;
  if (file.open(filename) != e_open_result::ok) return e_file_result::cannot_open;
  OutputBlocks out(&file, p_total);
  const std::unique_ptr<byte[]> piece(new (std::nothrow) byte[pack_piece_size]);
  if (!out.is_ready() || piece == nullptr) return e_file_result::write_failed;
  // The first room of a fresh block is always there.
  encode_archive_header({p_nb_entry, 0, 0, 0}, out.room(dba_header_size));
  dword next_key[256] = {};
  for (int i = 0; i < p_count; ++i) {
    const s_file& table_file = p_files[p_order[i]];
    const byte table = table_file.header.f_tableID;
    const e_file_result put =
        put_table_file(&out, table_file.fd, table_file.header, table_file.nb_record, next_key[table], piece.get());
    if (put != e_file_result::ok) return put;
    next_key[table] += table_file.nb_record;
  }
  return out.flush() && file.commit() ? e_file_result::ok : e_file_result::write_failed;
}

bool Database::reserve_slots(dword count) {
  // The list must keep one slot free after count more entries.
  // Growth without reordering: the loads fill the free slots in slot order
  // and sort once at the end. The doublings that takes are made in one
  // move, or one by one as far as memory allows.
  dword size = p_list_size;
  while (size - p_nb_entry <= count && size <= 0x7FFFFFFFu) size *= 2;
  if (size != p_list_size && size - p_nb_entry > count && grow_list_to(size)) return true;
  while (p_list_size - p_nb_entry <= count) {
    if (!grow_list()) return false;
  }
  return true;
}

bool Database::add_loaded(DBTag tag, const byte* data, word length) {
  if (p_nb_entry + 1 >= p_list_size && !reserve_slots(1)) return false;
  void* room = claim_room(DBData::placed_size(length));
  if (room == nullptr) return false;
  p_entry_list[p_nb_entry] = s_Database_entry{tag, length, DBData::place(room, data, length)};
  ++p_nb_entry;
  return true;
}

bool Database::add_records(DBTag first, const byte* data, word length, dword count) {
  const std::size_t size = DBData::placed_size(length);
  if (p_list_size - p_nb_entry <= count || static_cast<std::size_t>(p_room_end - p_room) / size < count) {
    return false;
  }
  s_Database_entry* slot = p_entry_list + p_nb_entry;
  byte* room = p_room;
  for (dword i = 0; i < count; ++i) {
    slot[i] = s_Database_entry{DBTag(first.number() + i), length, DBData::place(room, data, length)};
    room += size;
    data += length;
  }
  p_room = room;
  p_nb_entry += count;
  return true;
}

void Database::merge_loaded(dword first_new) {
  if (p_equal_tags) {
    sort_list();
    return;
  }
  // The new entries are ascending and carry keys no entry has, and they
  // took the lowest free slots, so the free slots stay in order: one merge
  // gives the sorted list without a pass over all of it.
  merge_runs(p_entry_list, first_new, p_nb_entry);
  assert(std::is_sorted(p_entry_list, p_entry_list + p_list_size, tag_below));
}

e_file_result Database::save_dba_file(const char* filename, byte sourceID) const {
  dword count = 0;
  std::uint64_t total = dba_header_size;
  for (dword i = 0; i < p_nb_entry; ++i) {
    if (p_entry_list[i].tag.source() != sourceID) continue;
    ++count;
    total += dba_entry_size + p_entry_list[i].length;
  }
  SafeFile file;
  if (file.open(filename) != e_open_result::ok) return e_file_result::cannot_open;
  OutputBlocks out(&file, total);
  if (!out.is_ready()) return e_file_result::write_failed;
  // The first room of a fresh block is always there.
  encode_archive_header({count, 0, 0, 0}, out.room(dba_header_size));
  bool ok = true;
  const s_mapped_file* hint = nullptr;
  for (dword i = 0; ok && i < p_nb_entry; ++i) {
    const s_Database_entry& slot = p_entry_list[i];
    if (slot.tag.source() != sourceID) continue;
    const word length = slot.length;
    // A record and its data may fall into two blocks; either fits one.
    byte* record = out.room(dba_entry_size);
    if (record != nullptr) encode_archive_entry({slot.tag.table(), 0, slot.tag.key(), length}, record);
    byte* data = record != nullptr ? out.room(length) : nullptr;
    ok = data != nullptr;
    if (ok) read_entry(slot, data, length, &hint);
  }
  ok = ok && out.flush();
  // Bytes of a mapped file that was cut short read as zeros: the archive
  // would not hold the entries as they were.
  if (ok && mapping_cut()) return e_file_result::damaged;
  return ok && file.commit() ? e_file_result::ok : e_file_result::write_failed;
}

// The loader's rule over the walk's findings: every entry read whole is
// kept but those of the free table, which the store cannot keep apart from
// its free slots; any such entry, or any announced entry not there whole,
// makes the file damaged. Reserved bytes are ignored, as the format says of
// reading, and bytes after the last entry are not read.
e_file_result Database::load_dba_file(const char* filename, byte sourceID, e_bytes_kept kept) {
  BlockReader file(filename);
  if (file.out_of_memory()) return e_file_result::out_of_memory;
  if (!file.is_open()) return e_file_result::cannot_open;
  const s_list_shape before = list_shape();
  std::uint64_t size = 0;
  e_file_result result = e_file_result::ok;
  const int fd = file.descriptor();
  if (file.regular_size(&size) &&
      ((kept == e_bytes_kept::in_file && load_dba_mapped(fd, size, sourceID, &result)) ||
       load_dba_image(fd, size, sourceID, &result))) {
    return result;
  }
  ArchiveWalk walk(&file);
  if (!walk.findings().has_header) return e_file_result::damaged;
  reserve_archive(walk.findings().header.f_nb_entry, bytes_after(file, dba_header_size));
  bool stopped = false;
  const s_archive_findings& found = walk.walk([&](const fs_dbarchive_entry& entry, const byte* data) {
    return add_archive_entry(entry, data, sourceID, &stopped);
  });
  return end_archive_load(found, stopped, before);
}

e_file_result Database::load_dba_bytes(const void* data, std::size_t size, byte sourceID) {
  const byte* bytes = static_cast<const byte*>(data);
  if (size < dba_header_size) return e_file_result::damaged;
  const s_list_shape before = list_shape();
  reserve_archive(decode_archive_header(bytes).f_nb_entry, size - dba_header_size);
  bool stopped = false;
  const s_archive_findings found =
      ArchiveWalk::walk_bytes(bytes, size, [&](const fs_dbarchive_entry& entry, const byte* at) {
        return add_archive_entry(entry, at, sourceID, &stopped);
      });
  return end_archive_load(found, stopped, before);
}

// The file is read piece by piece into one block of its size, and each
// piece's entries are kept where they lie while it is in the cache: the
// bytes are written once, by the read, and the block costs what the
// entries' copies would. Only entries too short to hold an object's
// bytes are copied. Reading stops once the announced entries are whole.
bool Database::load_dba_image(int fd, std::uint64_t size, byte sourceID, e_file_result* result) {
  if (size < dba_header_size || size > max_image_size || !reserve_room(static_cast<std::size_t>(size))) {
    return false;
  }
  byte* const image = p_room;
  p_room += size;
  const s_list_shape before = list_shape();
  s_archive_findings found;
  bool go_on = true;
  bool stopped = false;
  const auto sink = [&](const fs_dbarchive_entry& entry, const byte* data) {
    return add_archive_entry(entry, data, sourceID, &stopped, image);
  };
  const byte* walked = image + dba_header_size;
  std::size_t nb_read = 0;
  while (go_on && (!found.has_header || found.nb_past_end() > 0)) {
    const std::size_t piece = read_piece(fd, image + nb_read, static_cast<std::size_t>(size) - nb_read);
    nb_read += piece;
    if (!found.has_header && nb_read >= dba_header_size) {
      ArchiveWalk::find_header(image, &found);
      reserve_slots(static_cast<dword>(std::min<std::uint64_t>((size - dba_header_size) / dba_entry_size,
                                                               found.header.f_nb_entry)));
    }
    if (found.has_header) walked = ArchiveWalk::walk_on(walked, image + nb_read, &found, sink, &go_on);
    if (piece == 0) break;
  }
  *result = found.has_header ? end_archive_load(found, stopped, before) : e_file_result::damaged;
  return true;
}

// The file's pages are the entries' memory: nothing is copied and no
// fresh memory is cleared for them. A cut while the entries are walked
// makes the walk read zeros; the entries are then taken back and the file
// read again as it now is.
bool Database::load_dba_mapped(int fd, std::uint64_t size, byte sourceID, e_file_result* result) {
  if (size < dba_header_size || size > max_image_size) return false;
  const byte* const image = map_file(fd, static_cast<std::size_t>(size));
  if (image == nullptr) return false;
  const s_list_shape before = list_shape();
  const dword first = p_nb_entry;
  // Every entry takes a slot and no memory more: all the slots come first.
  const dword most = static_cast<dword>(
      std::min<std::uint64_t>((size - dba_header_size) / dba_entry_size, decode_archive_header(image).f_nb_entry));
  if (!reserve_slots(most)) {
    unmap_newest();
    return false;
  }
  // Whether the entries come in ascending order, each above the last one
  // held: an archive the store saved.
  s_ascent ascent{first > 0 ? std::uint64_t{p_entry_list[first - 1].tag.number()} + 1 : 0};
  s_Database_entry* slot = p_entry_list + first;
  const auto sink = [&](const fs_dbarchive_entry& entry, const byte* at) {
    if (entry.f_table == DBTag::free_table) return true;
    const DBTag tag(entry.f_table, sourceID, entry.f_key);
    ascent.see(tag);
    *slot++ = s_Database_entry{tag, entry.f_length, in_file_object(at)};
    return true;
  };
  const s_archive_findings found = ArchiveWalk::walk_bytes(image, static_cast<std::size_t>(size), sink);
  p_nb_entry = static_cast<dword>(slot - p_entry_list);
  if (mapping_cut_short(image)) {
    drop_mapped_load(first);
    return false;
  }
  *result = end_archive_load(found, false, before, ascent.ascending);
  return true;
}

// One walk of the file, read piece by piece: the runs it finds are all
// the listing needs. No entry list is made, so no fresh memory is cleared
// for one.
bool Database::list_dba_file(const char* filename, byte sourceID, e_file_result* result, bool* cut_short) {
  BlockReader file(filename);
  std::uint64_t size = 0;
  if (!file.is_ready() || !file.regular_size(&size) || size < dba_header_size) return false;
  ListingPlan plan;
  s_archive_findings found;
  if (!plan.walk(&file, sourceID, &found)) return false;
  // Entries missing from a file that was larger when it was opened: it
  // was cut short meanwhile.
  std::uint64_t now = 0;
  *cut_short = !found.whole_entries() && file.regular_size(&now) && now < size;
  plan.list();
  *result = found.whole_entries() ? e_file_result::ok : e_file_result::damaged;
  return true;
}

void Database::drop_mapped_load(dword first) {
  for (dword i = first; i < p_nb_entry; ++i) p_entry_list[i] = s_Database_entry{DBTag(DBTag::grown_number), 0, nullptr};
  p_nb_entry = first;
  unmap_newest();
  sort_list();
}

bool Database::add_in_place(DBTag tag, byte* data, word length) {
  if (length < DBData::inline_size) return add_loaded(tag, data, length);
  if (p_nb_entry + 1 >= p_list_size && !reserve_slots(1)) return false;
  DBData* const placed = DBData::place_over(data - DBData::head_size, length);
  p_entry_list[p_nb_entry] = s_Database_entry{tag, length, placed};
  ++p_nb_entry;
  return true;
}

void Database::reserve_archive(dword announced, std::uint64_t bytes) {
  // All growth comes first, but only for entries the file can hold; a
  // count beyond it must not make the list grow without bound. The data
  // takes about the room it takes in the file.
  const std::uint64_t room = bytes / dba_entry_size;
  reserve_slots(room < announced ? static_cast<dword>(room) : announced);
  const std::uint64_t most = std::uint64_t{announced} * DBData::placed_size(largest_entry_length);
  if (bytes > 0 && announced > 0) reserve_room(static_cast<std::size_t>(std::min(bytes, most)));
}

bool Database::add_archive_entry(const fs_dbarchive_entry& entry, const byte* data, byte sourceID,
                                 bool* stopped, byte* image) {
  if (entry.f_table == DBTag::free_table) return true;
  const DBTag tag(entry.f_table, sourceID, entry.f_key);
  // The walk reads the block as constant bytes; the store owns it.
  *stopped = image != nullptr ? !add_in_place(tag, image + (data - image), entry.f_length)
                              : !add_loaded(tag, data, entry.f_length);
  return !*stopped;
}

// A list without equal tags that the load left as it was (no entry added,
// no slot grown) is in the order the sort would give: it is not walked.
// Nor is one whose new entries came ascending above the old ones into the
// lowest free slots, unless the free slots behind them are out of order.
e_file_result Database::end_archive_load(const s_archive_findings& found, bool stopped,
                                         s_list_shape before, bool ascending) {
  const bool in_order = !p_equal_tags && ascending &&
                        std::is_sorted(p_entry_list + p_nb_entry, p_entry_list + p_list_size, tag_below);
  if ((p_equal_tags || list_shape() != before) && !in_order) sort_list();
  if (stopped) return e_file_result::out_of_memory;
  return found.whole_entries() ? e_file_result::ok : e_file_result::damaged;
}

// The loader's rule over the header's findings: a header cut short, a
// record length 0 (whose reading would never reach the end) and the free
// table add nothing and are damaged. A record cut short at the end is
// found by reading up to it, since a pipe has no size to tell it before.
e_file_result Database::load_dbt_file(const char* filename, e_bytes_kept kept, fs_dbtable_header* header) {
  BlockReader file(filename);
  if (file.out_of_memory()) return e_file_result::out_of_memory;
  if (!file.is_open()) return e_file_result::cannot_open;
  std::uint64_t size = 0;
  const bool mappable = kept == e_bytes_kept::in_file && file.regular_size(&size) && size >= dbt_header_size &&
                        size <= max_image_size;
  // A file mapped is not read: its findings come from its bytes.
  const byte* const image = mappable ? map_file(file.descriptor(), static_cast<std::size_t>(size)) : nullptr;
  const s_table_findings found =
      image != nullptr ? find_table_file(image, static_cast<std::size_t>(size), true, size) : find_table_file(&file);
  if (header != nullptr && found.has_header) *header = found.header;
  if (!found.has_header || found.length_zero() || found.free_table()) {
    if (image != nullptr) unmap_newest();
    return e_file_result::damaged;
  }
  const word length = found.header.f_length;
  const DBTag first(found.header.f_tableID, 0, search_last_free_key(found.header.f_tableID, 0));
  const dword room = keys_left(first);
  const dword expected = static_cast<dword>(std::min<std::uint64_t>(found.nb_record, room));
  const dword before = p_nb_entry;
  e_file_result result = e_file_result::ok;
  if (image != nullptr) {
    result = add_mapped_records(image + dbt_header_size, found, first, room);
    if (p_nb_entry == before) unmap_newest();  // no entry lies there
  } else {
    file.take(dbt_header_size);
    // Growth first, as the archive loader does: the list is moved once.
    if (expected > 0) {
      reserve_slots(expected);
      reserve_room(DBData::placed_size(length) * std::size_t{expected});
    }
    result = add_table_records(&file, first, length, room);
  }
  // A load cut short (memory, a read error) may leave free slots of the
  // list before growth ahead of the grown ones, out of order: only a whole
  // sort orders them again.
  if (p_nb_entry - before < expected) {
    sort_list();
  } else {
    merge_loaded(before);
  }
  return result;
}

dword Database::keys_left(DBTag first) const {
  // Keys never wrap onto a key in use: a group ending at the last key takes
  // no more.
  const DBTag last(first.table(), first.source(), static_cast<word>(nb_keys_per_table - 1));
  const bool full = first.key() == 0 && is_found(last, search_entry(last));
  return full ? 0 : nb_keys_per_table - dword{first.key()};
}

// The records stay where they lie in the mapped file: the list's slots are
// all the memory they take. Their bytes are first read when the archive is
// written, which finds a cut by then (save_dba_file).
e_file_result Database::add_mapped_records(const byte* records, const s_table_findings& found, DBTag first,
                                           dword room) {
  const word length = found.header.f_length;
  const dword wanted = static_cast<dword>(std::min<std::uint64_t>(found.nb_record, room));
  // Growth as far as memory allows: the list then cannot grow by one more.
  reserve_slots(wanted);
  const dword count = std::min(wanted, p_list_size - p_nb_entry - 1);
  s_Database_entry* const slot = p_entry_list + p_nb_entry;
  for (dword i = 0; i < count; ++i, records += length) {
    slot[i] = s_Database_entry{DBTag(first.number() + i), length, in_file_object(records)};
  }
  p_nb_entry += count;
  if (count < wanted) return e_file_result::out_of_memory;
  if (found.nb_record > room) return e_file_result::too_many_records;
  return found.nb_trailing > 0 ? e_file_result::damaged : e_file_result::ok;
}

e_file_result Database::add_table_records(BlockReader* file, DBTag first, word length, dword room) {
  for (DBTag tag = first;; tag = DBTag(tag.number() + 1)) {
    // The whole records read ahead go in at once, as far as keys allow.
    const dword nb_ahead = static_cast<dword>(std::min<std::size_t>(file->nb_ahead() / length, room));
    if (nb_ahead > 1 && add_records(tag, file->ahead(), length, nb_ahead)) {
      file->skip(std::size_t{nb_ahead} * length);
      tag = DBTag(tag.number() + nb_ahead - 1);
      room -= nb_ahead;
      continue;
    }
    const byte* record = file->take(length);
    if (record == nullptr) return file->at_end() ? e_file_result::ok : e_file_result::damaged;
    if (room == 0) return e_file_result::too_many_records;
    if (!add_loaded(tag, record, length)) return e_file_result::out_of_memory;
    --room;
  }
}

bool Database::is_dba_file(const char* filename) {
  return classify_file(filename).archive.whole_entries();
}

std::uintmax_t Database::dbt_record_count(const char* filename) {
  return classify_table_file(filename).nb_record;
}
