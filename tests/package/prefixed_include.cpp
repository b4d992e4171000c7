// The installed headers included from the include root, <tabtools/store/...>.
#include "prefixed_include.h"

// Nothing but <prefix>/include is on the include path: the headers must
// reach each other without <prefix>/include/tabtools.
#include <tabtools/store/database.h>
#include <tabtools/store/dbdata.h>
#include <tabtools/store/dbobject.h>
#include <tabtools/store/dbtag.h>
#include <tabtools/store/types.h>

bool prefixed_include_works() {
  Database db(16);
  const DBTag added = db.insert(3, "x", 1);
  return added == DBTag(3, 1, 0) && db.entry_length(added) == 1;
}
