// What is wrong with a field type the field line does not recognise.
#ifndef TABTOOLS_TEXTTABLE_FIELD_HINT_H_
#define TABTOOLS_TEXTTABLE_FIELD_HINT_H_

#include <cstddef>

// Writes into out (size bytes, zero-terminated) a hint about item, one
// declaration of the field line that is no type keyword: a tab in it, a line
// feed stuck to it (no final ';'), lower case, bytes that are not printable
// (shown as \xNN), or else the keywords there are. The item is shown with
// every byte that is not printable ASCII as \xNN, never raw.
void field_type_hint(const char* item, char* out, std::size_t size);

#endif  // TABTOOLS_TEXTTABLE_FIELD_HINT_H_
