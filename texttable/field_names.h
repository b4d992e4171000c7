// Column names for a text table's fields, from the comment line that may
// follow "<ENDSTRING>".
#ifndef TABTOOLS_TEXTTABLE_FIELD_NAMES_H_
#define TABTOOLS_TEXTTABLE_FIELD_NAMES_H_

#include <string>
#include <vector>

#include "texttable/schema.h"

// The names line gives for the schema's fields: line begins with "//" and
// what follows splits at ';' into exactly schema.nb_field items (a final
// ';' and the line end ignored), each, trimmed of white space, of ASCII
// letters, digits and '_', not starting with a digit, all different and
// none of them "table" or "key". Returns false, and leaves *names empty,
// when line names no such set; the converter reads such a line as a plain
// comment either way.
bool read_field_names(const char* line, const s_schema& schema, std::vector<std::string>* names);

// The name of field index (from 0) where no line names it: its position
// from 1 and its type, "f1_byte", "f2_int", ...
std::string default_field_name(int index, const s_field& field);

// The names of every field: read_field_names's where line names them (line
// may be nullptr), else the default ones. Returns whether line named them.
bool field_names(const char* line, const s_schema& schema, std::vector<std::string>* names);

#endif  // TABTOOLS_TEXTTABLE_FIELD_NAMES_H_
