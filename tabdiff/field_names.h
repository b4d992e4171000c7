// The names of a table's fields, from the comment line after its strings.
// Kept behind this small interface until the shared reading lives in
// texttable/.
#ifndef TABTOOLS_TABDIFF_FIELD_NAMES_H_
#define TABTOOLS_TABDIFF_FIELD_NAMES_H_

#include <string>
#include <vector>

#include "texttable/schema.h"

// The names of schema's fields in order. comment is the line right after
// "<ENDSTRING>" (nullptr when there is none): when it begins with "//" and
// what follows splits at ";" into exactly one name per field (a final ";"
// and the line end ignored), each trimmed of white space a name of ASCII
// letters, digits and "_" not starting with a digit, all different and
// none "table" or "key", those are the names. Otherwise each field is named
// by its position from 1 and its type: "f1_byte", "f2_int", ...
std::vector<std::string> field_names(const s_schema& schema, const char* comment);

#endif  // TABTOOLS_TABDIFF_FIELD_NAMES_H_
