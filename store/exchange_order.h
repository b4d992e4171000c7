// Where the store's exchange sort puts every value of a list, equal values
// included, computed in O(n log n); in O(n) for two ascending runs.
#ifndef TABTOOLS_STORE_EXCHANGE_ORDER_H_
#define TABTOOLS_STORE_EXCHANGE_ORDER_H_

#include "store/types.h"

// The exchange sort: for i ascending, for j descending from n - 1 down to
// i + 1, exchange the values at j and i when j's is strictly below i's.
// Sets origin[x] to the slot whose value ends in slot x. Returns false,
// origin unspecified, when the working memory cannot be obtained (8 bytes
// per value, up to 8 more for the values that share their highest 11-bit
// digit, an eighth of a byte per value and 16 bytes per member of the
// largest class of equal values), or for more than 2^31 values. Lists of
// at most two ascending runs need none.
bool exchange_origins(const dword* values, dword n, dword* origin, int block_bits = 16);

#endif  // TABTOOLS_STORE_EXCHANGE_ORDER_H_
