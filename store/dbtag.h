// DBTag: the 32-bit identity (table, source, key) of a store entry.
#ifndef TABTOOLS_STORE_DBTAG_H_
#define TABTOOLS_STORE_DBTAG_H_

#include "../common/store_limits.h"
#include "types.h"

// Packs the table ID in bits 31-24, the source ID in bits 23-16 and the key
// in bits 15-0. Tags order by their number as an unsigned value, so by table,
// then source, then key. Table 255 is reserved for the store's free slots.
class DBTag {
 public:
  // The default tag (255, 255, 0): no entry.
  constexpr DBTag() : p_number(default_number) {}
  constexpr explicit DBTag(dword number) : p_number(number) {}
  constexpr DBTag(byte tableID, byte sourceID, word keyID)
      : p_number(pack(tableID, sourceID, keyID)) {}

  // Sets the tag to (tableID, sourceID, keyID), as the constructor of the
  // same arguments makes it. Any values are taken, table 255 included,
  // which only a free slot carries; nothing is checked and nothing fails.
  void data(byte tableID, byte sourceID, word keyID);

  constexpr byte table() const { return static_cast<byte>(p_number >> 24); }
  constexpr byte source() const { return static_cast<byte>(p_number >> 16); }
  constexpr word key() const { return static_cast<word>(p_number); }
  constexpr dword number() const { return p_number; }
  void number(dword value) { p_number = value; }

  constexpr bool operator==(dword number) const { return p_number == number; }
  constexpr bool operator==(const DBTag& other) const { return p_number == other.p_number; }
  constexpr bool operator!=(dword number) const { return p_number != number; }
  constexpr bool operator!=(const DBTag& other) const { return p_number != other.p_number; }

  static constexpr dword default_number = 0xFFFF0000u;
  // (255, 0, 0): the tag of the free slots a growth adds.
  static constexpr dword grown_number = 0xFF000000u;
  static constexpr byte free_table = free_tableID;

 private:
  static constexpr dword pack(byte tableID, byte sourceID, word keyID) {
    return (dword{tableID} << 24) | (dword{sourceID} << 16) | dword{keyID};
  }

  dword p_number;
};

#endif  // TABTOOLS_STORE_DBTAG_H_
