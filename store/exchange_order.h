// Where the store's exchange sort puts every value of a list, equal values
// included, computed in O(n log n); in O(n) for two ascending runs.
#ifndef TABTOOLS_STORE_EXCHANGE_ORDER_H_
#define TABTOOLS_STORE_EXCHANGE_ORDER_H_

#include "store/types.h"

// The exchange sort: for i ascending, for j descending from n - 1 down to
// i + 1, exchange the values at j and i when j's is strictly below i's.
// Sets destination[p] to the slot where the value that starts at slot p
// ends. Returns false, destination unspecified, when the working memory
// (about 4 bytes per value, and 36 per member of the largest class of
// equal values) cannot be obtained, or for more than 2^31 values.
bool exchange_destinations(const dword* values, dword n, dword* destination);

#endif  // TABTOOLS_STORE_EXCHANGE_ORDER_H_
