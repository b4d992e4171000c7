// A check compiled with only the include root on the include path.
#ifndef TABTOOLS_TESTS_PACKAGE_PREFIXED_INCLUDE_H_
#define TABTOOLS_TESTS_PACKAGE_PREFIXED_INCLUDE_H_

// Whether a store used through <tabtools/store/database.h> works.
bool prefixed_include_works();

#endif  // TABTOOLS_TESTS_PACKAGE_PREFIXED_INCLUDE_H_
