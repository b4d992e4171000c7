// DBData: the owned byte string of one store entry.
#ifndef TABTOOLS_STORE_DBDATA_H_
#define TABTOOLS_STORE_DBDATA_H_

#include "types.h"

// Holds 0 to 65,535 bytes in a heap block of its own. Bytes are copied in and
// out; no caller ever sees the block.
class DBData {
 public:
  // Copies length bytes from dat. If the block cannot be obtained the object
  // stays empty, so length() differs from the length asked for.
  DBData(const void* dat, word length);
  // An independent copy of pdat's bytes (empty if memory runs out, as above).
  explicit DBData(const DBData* pdat);
  DBData(const DBData&) = delete;
  DBData& operator=(const DBData&) = delete;
  ~DBData();

  word length() const { return p_length; }

  // Copies the first min(length, length()) bytes into target; the rest of
  // target is untouched.
  void read(void* target, word length) const;

  // Replaces the bytes with a copy of length bytes from source. Returns false
  // when the new block cannot be obtained; the old bytes are then kept.
  bool write(const void* source, word length);

 private:
  word p_length = 0;
  byte* p_data = nullptr;
};

#endif  // TABTOOLS_STORE_DBDATA_H_
