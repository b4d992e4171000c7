// The headers as found from the include root: <tabtools/store/...>, with
// nothing but <prefix>/include on the include path, so the headers must
// reach each other without it.
#include <tabtools/store/database.h>
#include <tabtools/store/dbdata.h>
#include <tabtools/store/dbobject.h>
#include <tabtools/store/dbtag.h>
#include <tabtools/store/types.h>

#include "prefixed_include.h"

bool prefixed_include_works() {
  Database db(16);
  const DBTag added = db.insert(3, "x", 1);
  return added == DBTag(3, 1, 0) && db.entry_length(added) == 1;
}
