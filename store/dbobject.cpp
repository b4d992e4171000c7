// DBObject: the state transitions after store operations.
#include "store/dbobject.h"

void DBObject::end_insert(DBTag value) {
  p_reftag = value;
  p_is_dbdata = 1;
  // Clears the read-only flag that an earlier end_select or end_remove may have left, so a reused
  // object becomes writable again.
  p_readonly = 0;
}

void DBObject::end_select(DBTag value, bool readonly) {
  p_reftag = value;
  p_readonly = readonly ? 1 : 0;
  p_is_dbdata = 1;
}

void DBObject::end_remove() {
  p_reftag = DBTag(0);
  p_readonly = 1;
  p_is_dbdata = 0;
}
