// DBTag: packing of table, source and key.
#include "store/dbtag.h"

void DBTag::data(byte tableID, byte sourceID, word keyID) {
  p_number = pack(tableID, sourceID, keyID);
}
