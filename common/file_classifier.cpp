// Telling a table file from an archive, and either from anything else.
#include "common/file_classifier.h"

#include <cerrno>
#include <cstdio>

// Judges bytes against both formats separately, then lets file_content name the kind from the two
// findings. The table side needs only the header and the size, while the archive side walks the
// entries. classify_file and classify_bytes fill both sides; classify_table_file stops at the
// first. With a reader the table header must be peeked before an ArchiveWalk is built, since its
// constructor takes bytes.
s_table_findings find_table_file(const std::uint8_t* first, std::size_t nb_first,
                                 bool size_known, std::uint64_t size) {
  s_table_findings found;
  if (nb_first < dbt_header_size) return found;
  found.has_header = true;
  found.header = decode_table_header(first);
  // A size below the header's would make the unsigned subtraction wrap; size_known stays false, so
  // whole_records() fails.
  if (!size_known || size < dbt_header_size) return found;
  found.size_known = true;
  const std::uint64_t body = size - dbt_header_size;
  const unsigned length = found.header.f_length;
  // A length of 0 must not reach the division. With a body of 100 bytes and length 30 there are 3
  // records and 10 trailing bytes.
  found.nb_record = length == 0 ? 0 : body / length;
  found.nb_trailing = length == 0 ? body : body % length;
  return found;
}

s_table_findings find_table_file(BlockReader* file) {
  std::uint64_t size = 0;
  const bool size_known = file->regular_size(&size);
  const std::uint8_t* first = file->peek(dbt_header_size);
  return find_table_file(first, first != nullptr ? dbt_header_size : 0, size_known, size);
}

const s_archive_findings& ArchiveWalk::walk_to_end() {
  walk([](const fs_dbarchive_entry&, const std::uint8_t*) { return true; });
  // Short of the announced count, the next byte may belong to a cut entry, so it is not looked
  // for. The byte taken is consumed.
  if (p_found.has_header && p_found.nb_past_end() == 0) {
    p_found.bytes_after = p_file->take(1) != nullptr;
  }
  return p_found;
}

s_archive_findings ArchiveWalk::walk_bytes(const std::uint8_t* data, std::size_t size) {
  return walk_bytes(data, size, [](const fs_dbarchive_entry&, const std::uint8_t*) { return true; });
}

e_file_content file_content(const s_file_findings& found, bool empty) {
  if (empty) return e_file_content::empty;
  const bool table_file = found.table.whole_records() && !found.table.free_table();
  const bool archive = found.archive.whole_entries();
  if (table_file && archive) return e_file_content::table_file_and_archive;
  if (table_file) return e_file_content::table_file;
  return archive ? e_file_content::archive : e_file_content::neither;
}

s_file_findings classify_file(const char* path) {
  s_file_findings found;
  BlockReader file(path);
  if (!file.is_open() || !file.is_ready()) {
    found.open_error = file.out_of_memory() ? ENOMEM : file.open_error();
    return found;
  }
  // The table file's header is the archive header's first half: seen
  // before the walk takes it, so that the file is read once.
  found.table = find_table_file(&file);
  // Asked before the walk, which consumes bytes: afterwards a fully read file would look empty
  // too.
  const bool empty = file.peek(1) == nullptr;
  found.archive = ArchiveWalk(&file).walk_to_end();
  found.kind = file_content(found, empty);
  return found;
}

s_table_findings classify_table_file(const char* path) {
  // The header alone is read, without a reading block.
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return {};
  std::uint8_t header[dbt_header_size];
  // A short read leaves part of header unset; nb_read below dbt_header_size makes find_table_file
  // return before decoding it.
  const std::size_t nb_read = std::fread(header, 1, sizeof header, file);
  std::uint64_t size = 0;
  const bool size_known = regular_size(file, &size);
  std::fclose(file);
  return find_table_file(header, nb_read, size_known, size);
}

s_file_findings classify_bytes(const std::uint8_t* data, std::size_t size) {
  const auto every_entry = [](const fs_dbarchive_entry&, const std::uint8_t*) { return true; };
  return classify_bytes(data, size, every_entry);
}
