// The lines of the entry listing, formatted one after another.
#ifndef TABTOOLS_STORE_LISTING_TEXT_H_
#define TABTOOLS_STORE_LISTING_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/output_room.h"
#include "store/database.h"
#include "store/dbtag.h"
#include "store/types.h"

// The longest line of the listing: five numbers of up to ten digits.
constexpr std::size_t listing_line_max = 80;

// Writes the lines " %4d |   %3d |    %3d | %5d | %4d\n" of the listing.
// Of a million lines most repeat the table, the source, the length and
// the leading digits of the index of the line before: those texts are
// kept, and only the rest is converted anew. Most of them differ from the
// last line converted only in the last two digits of the index and of the
// key: such a line is that line with those four digits written over.
class ListingText {
 public:
  // Writes the line of the entry at index, carrying tag and length bytes,
  // at out; returns its end. Writes at most listing_line_max bytes, some
  // of them past the end, which the next line writes over.
  char* put_line(char* out, dword index, DBTag tag, word length);
  // How many lines after the last one put (of index and tag) put_next can
  // write: those whose index and key count on by one and keep its length,
  // before their last two digits carry.
  dword nb_next(dword index, DBTag tag) const;
  // Writes count lines at out, of index and tag counting on by one from
  // those given, with the length of the last line put (count at most
  // nb_next of the line before); returns their end. Writes as put_line.
  char* put_next(char* out, dword index, DBTag tag, dword count) const;
  // The size of the lines put_next writes.
  std::size_t line_size() const { return p_line_size; }
  // Writes count lines at out, of indexes counting on by one from index,
  // of the tags given (in any order) and of length bytes each; returns
  // their end. Writes as put_line, at most listing_line_max bytes a line.
  char* put_lines(char* out, dword index, const dword* tags, dword count, word length);

 private:
  char* form_line(char* out, dword index, DBTag tag, word length);
  char* put_keys(char* out, dword index, const dword* tags, dword count, dword* done);
  bool move_key(dword tag, std::uint64_t* key_text, dword* tag_base) const;
  char* put_index(char* out, dword index);
  void keep_middle(DBTag tag);
  void keep_length(word length);

  // index / 10000 for the lines from 10,000 on, and its digits.
  dword p_high = 0;
  char p_high_text[16] = {};
  std::size_t p_high_count = 0;
  // Table and source (the tag's upper half) of " |   TTT |    SSS | ".
  dword p_ids = 0xFFFFFFFFu;
  char p_middle[24] = {};
  // The length and its text, with the line's end.
  dword p_length = 0xFFFFFFFFu;
  char p_length_text[16] = {};
  std::size_t p_length_count = 0;
  // The line last converted, its size and where its index and its key
  // end; whether lines may be made from it, and the index and the tag
  // whose last two digits are 00 (those it can give differ from them by
  // less than 100). It is only written when a line is converted or lines
  // end after their key moved: a line changed byte by byte and read whole
  // at once would wait for the bytes. 48 bytes hold the longest line (45)
  // and what its conversion writes past it.
  char p_line[48] = {};
  std::size_t p_line_size = 0;
  std::size_t p_index_end = 0;
  std::size_t p_key_end = 0;
  bool p_countable = false;
  dword p_index_base = 0;
  dword p_tag_base = 0;
};

// Writes the listing to standard output, its heading first, then its
// lines in blocks written as they fill: one block for the whole listing,
// however long. A large block's room in a regular file is asked for just
// before it is written (see OutputRoom), so that a listing into a file the
// shell emptied is not all written back at once when it is closed.
class ListingBlocks {
 public:
  // For a listing of nb_line lines, which a small one fits on the stack.
  explicit ListingBlocks(dword nb_line);
  ListingBlocks(const ListingBlocks&) = delete;
  ListingBlocks& operator=(const ListingBlocks&) = delete;
  // The lines of count entries, their indexes counting on from the last.
  void put(const s_Database_entry* entries, dword count);
  // The lines of count entries of length bytes whose tags count on by one
  // from first.
  void put_run(DBTag first, word length, dword count);
  // The lines of count entries of length bytes, of the tags given.
  void put_tags(const dword* tags, dword count, word length);
  // Writes the lines left.
  void finish();

 private:
  void write_out();
  // Writes the block out unless the longest line still fits it.
  void make_room();
  // How many lines after the last one put, of tag, put_next can write at
  // once: as many as count on and fit the block.
  dword run_room(DBTag tag) const;

  // Blocks of 256 KiB take the file system some milliseconds less per
  // million lines than 64 KiB.
  static constexpr std::size_t large_block = std::size_t{1} << 18;
  char p_small[std::size_t{1} << 16];
  std::unique_ptr<char[]> p_large;
  OutputRoom p_room;
  char* p_block = p_small;
  std::size_t p_size = sizeof p_small;
  char* p_out = p_small;
  dword p_index = 0;
  ListingText p_line;
};

#endif  // TABTOOLS_STORE_LISTING_TEXT_H_
