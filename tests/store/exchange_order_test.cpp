// The computed arrangement of equal values against the exchange sort run
// word for word, and against the closed form for two ascending runs.
#include "store/exchange_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/store_model.h"

namespace {

using values_t = std::vector<dword>;

struct s_item {
  dword value;
  dword origin;
};

// Where the literal exchange sort puts the value of each slot.
values_t literal_destinations(const values_t& values) {
  std::vector<s_item> items;
  for (dword i = 0; i < values.size(); ++i) items.push_back({values[i], i});
  literal_exchange_sort(items.data(), items.size(), [](const s_item& x) { return x.value; });
  values_t destination(values.size());
  for (dword i = 0; i < items.size(); ++i) destination[items[i].origin] = i;
  return destination;
}

values_t computed_destinations(const values_t& values, const s_exchange_ways& ways = exchange_ways_fastest) {
  values_t origin(values.size(), 0xFFFFFFFFu);
  EXPECT_TRUE(exchange_origins(values.data(), static_cast<dword>(values.size()), origin.data(), ways));
  values_t destination(values.size(), 0xFFFFFFFFu);
  for (dword x = 0; x < origin.size(); ++x) {
    if (origin[x] < destination.size()) destination[origin[x]] = x;
  }
  return destination;
}

std::string text_of(const values_t& values) {
  std::string out;
  for (const dword v : values) out += std::to_string(v) + " ";
  return out;
}

// Lists of the shapes the store meets and some it should never need to.
class ShapeMaker {
 public:
  explicit ShapeMaker(unsigned seed) : p_random(seed) {}

  dword pick(dword limit) { return std::uniform_int_distribution<dword>(0, limit - 1)(p_random); }

  values_t draw(dword n, dword keys) {
    values_t v(n);
    for (dword& x : v) x = pick(keys);
    return v;
  }
  values_t few_keys(dword n) { return draw(n, 1 + pick(4)); }
  values_t many_keys(dword n) { return draw(n, n + 1); }
  values_t sorted_prefix(dword n) {
    values_t v = draw(n, 1 + pick(n + 1));
    std::sort(v.begin(), v.begin() + pick(n + 1));
    return v;
  }
  values_t descending(dword n) {
    values_t v = draw(n, 1 + pick(n + 1));
    std::sort(v.rbegin(), v.rend());
    return v;
  }
  values_t each_twice(dword n) {
    values_t v;
    for (dword k = 0; k < (n + 1) / 2; ++k) v.insert(v.end(), {k, k});
    v.resize(n);
    std::shuffle(v.begin(), v.end(), p_random);
    return v;
  }
  values_t each_thrice(dword n) {
    values_t v(n);
    for (dword i = 0; i < n; ++i) v[i] = i / 3;
    std::shuffle(v.begin(), v.end(), p_random);
    return v;
  }
  // One class of most of the list among a few others: the queue resolved
  // through its free places rather than by insertion.
  values_t one_large_class(dword n) {
    values_t v = draw(n, 2 + pick(6));
    for (dword& x : v) x = pick(3) == 0 ? x : 3;
    return v;
  }
  values_t two_runs(dword n) {
    values_t v = draw(n, 1 + pick(n + 1));
    const auto middle = v.begin() + pick(n + 1);
    std::sort(v.begin(), middle);
    std::sort(middle, v.end());
    return v;
  }
  values_t near_top(dword n) {
    values_t v = draw(n, 1 + pick(5));
    for (dword& x : v) x = 0xFFFFFFFFu - x;
    return v;
  }

 private:
  std::mt19937 p_random;
};

// Each way of counting, forced: ranks by sweeps, by blocks of 2, 8 and
// 2^16 slots (blocks of one or two slots put nearly all of a rank in the
// count across blocks), queues always in the ring, always in the tree, or
// in the ring until it has cost two moves a member and then in the tree;
// classes of two and three members through the steps of any class.
const struct {
  const char* name;
  s_exchange_ways ways;
} every_way[] = {
    {"chosen", exchange_ways_fastest},     {"sweeps, tree", {0, 0}},
    {"blocks of 2, ring", {1, 0xFFFFFFFFu}}, {"blocks of 4, tree", {2, 0}},
    {"blocks of 256, ring", {8, 0xFFFFFFFFu}}, {"blocks of 2^16, tree", {16, 0}},
    {"sweeps, ring given up", {0, 2}},     {"chosen, no class unrolled", {-1, 256, false}},
};

// Whether every way gives the expected destinations; names the first
// that does not.
::testing::AssertionResult every_way_gives(const values_t& v, const values_t& expected) {
  for (const auto& way : every_way) {
    if (computed_destinations(v, way.ways) != expected) {
      return ::testing::AssertionFailure() << way.name << ", list " << text_of(v);
    }
  }
  return ::testing::AssertionSuccess();
}

using shape_t = values_t (ShapeMaker::*)(dword);

const struct {
  const char* name;
  shape_t make;
} shapes[] = {
    {"few keys", &ShapeMaker::few_keys},          {"many keys", &ShapeMaker::many_keys},
    {"sorted prefix", &ShapeMaker::sorted_prefix}, {"descending", &ShapeMaker::descending},
    {"each key twice", &ShapeMaker::each_twice},   {"each key three times", &ShapeMaker::each_thrice},
    {"one large class", &ShapeMaker::one_large_class}, {"two runs", &ShapeMaker::two_runs},
    {"keys near 2^32-1", &ShapeMaker::near_top},
};

// More rounds for a long sweep: TABTOOLS_SORT_ROUNDS=100000.
int rounds(int normal) {
  const char* asked = std::getenv("TABTOOLS_SORT_ROUNDS");
  return asked != nullptr ? std::max(1, std::atoi(asked)) : normal;
}

// Calls check on every list of length 0 to max_length over keys values.
void every_list(dword keys, dword max_length, const std::function<void(const values_t&)>& check) {
  for (dword length = 0; length <= max_length; ++length) {
    values_t v(length, 0);
    for (;;) {
      check(v);
      dword i = 0;
      while (i < length && ++v[i] == keys) v[i++] = 0;
      if (i == length) break;
    }
  }
}

// The closed form for two ascending runs, [0, middle) and [middle, n): the
// final list, as origins, key by key in one walk over both runs.
values_t two_run_arrangement(const values_t& values, dword middle) {
  const dword n = static_cast<dword>(values.size());
  values_t out;
  dword i = 0, j = middle;
  while (i < middle || j < n) {
    const dword c = std::min(i < middle ? values[i] : 0xFFFFFFFFu, j < n ? values[j] : 0xFFFFFFFFu);
    const dword below = j - middle;  // second-run entries under c
    values_t x, d;
    for (; i < middle && values[i] == c; ++i) x.push_back(i);
    const dword above = middle - i;  // first-run entries over c
    const dword a = std::min<dword>(static_cast<dword>(x.size()), below);
    out.insert(out.end(), x.begin() + a, x.end());
    d.assign(x.rend() - a, x.rend());
    for (; j < n && values[j] == c; ++j) d.push_back(j);
    const dword size = static_cast<dword>(d.size());
    if (size == 0) continue;
    const dword rho = std::min(below - a, above);
    const dword t = std::min(size, above - rho);
    std::rotate(d.begin(), d.end() - rho % size, d.end());
    out.insert(out.end(), d.rbegin(), d.rbegin() + t);
    out.insert(out.end(), d.begin(), d.end() - t);
  }
  return out;
}

values_t origins_of(const values_t& destination) {
  values_t origin(destination.size());
  for (dword i = 0; i < destination.size(); ++i) origin[destination[i]] = i;
  return origin;
}

}  // namespace

TEST(ExchangeOrder, MatchesTheLiteralSortOnEveryShortList) {
  const struct {
    dword keys;
    dword max_length;
  } sweeps[] = {{2, 14}, {3, 9}, {4, 8}, {6, 6}};
  for (const auto& sweep : sweeps) {
    SCOPED_TRACE(std::to_string(sweep.keys) + " keys");
    int mismatches = 0;
    // The chosen way on every list, and each forced way in turn on one
    // list in so many.
    std::size_t turn = 0;
    every_list(sweep.keys, sweep.max_length, [&](const values_t& v) {
      const values_t expected = literal_destinations(v);
      const auto& way = every_way[1 + turn++ % (std::size(every_way) - 1)];
      if (computed_destinations(v) == expected && computed_destinations(v, way.ways) == expected) return;
      if (++mismatches <= 3) ADD_FAILURE() << way.name << ", list " << text_of(v);
    });
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(ExchangeOrder, MatchesTheLiteralSortOnRandomShapes) {
  ShapeMaker maker(1234);
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    for (int round = 0, n = rounds(400); round < n; ++round) {
      // Mostly short lists, where every step of the method shows; some long.
      const dword length = round % 20 == 0 ? 60 + maker.pick(500) : 1 + maker.pick(60);
      const values_t v = (maker.*shape.make)(length);
      ASSERT_TRUE(every_way_gives(v, literal_destinations(v)));
    }
  }
}

TEST(ExchangeOrder, MatchesTheLiteralSortOnLongLists) {
  // Long enough for classes of hundreds of members and for values that
  // fill several 11-bit digits, short enough for the literal sort.
  ShapeMaker maker(77);
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    for (int round = 0; round < 3; ++round) {
      const values_t v = (maker.*shape.make)(1000 + maker.pick(3000));
      ASSERT_TRUE(every_way_gives(v, literal_destinations(v))) << "round " << round;
    }
  }
  // Values that differ only in their highest 11-bit digit, only in their
  // lowest, or in all three with few highest digits (buckets of many
  // values), in the highest and lowest bit alone, or in bits scattered
  // over sixteen runs: the keys must pack them in order, the radix sort
  // order by every digit and keep each class in slot order. The bits
  // outside the mask all clear, or all set in a pattern: a class's value
  // is told from its key, shared bits and all.
  const dword masks[] = {0xFFC00000u, 0x000007FFu, 0x00C3FFFFu, 0x80000001u, 0x5555AAAAu, 0x0F0F0F0Fu};
  for (const dword mask : masks) {
    for (const dword shared : {0u, 0xA5C3E187u}) {
      SCOPED_TRACE(::testing::Message() << mask << " " << shared);
      values_t pool = maker.draw(40, 0xFFFFFFFFu);
      for (dword& x : pool) x = (x & mask) | (shared & ~mask);
      values_t v = maker.draw(3000, 40);
      for (dword& x : v) x = pool[x];
      ASSERT_EQ(computed_destinations(v), literal_destinations(v));
    }
  }
}

TEST(ExchangeOrder, TwoRunsFollowTheClosedForm) {
  // The closed form against the literal sort first, so that it can vouch
  // for the method on lists too long for the literal sort.
  ShapeMaker maker(99);
  for (int round = 0; round < 2000; ++round) {
    const dword length = 1 + maker.pick(40);
    values_t v = maker.draw(length, 1 + maker.pick(length + 1));
    const dword middle = maker.pick(length + 1);
    std::sort(v.begin(), v.begin() + middle);
    std::sort(v.begin() + middle, v.end());
    ASSERT_EQ(two_run_arrangement(v, middle), origins_of(literal_destinations(v))) << text_of(v);
  }
  const struct {
    dword first;
    dword second;
    dword keys;
  } cases[] = {{50000, 50000, 50000}, {3000, 70000, 9000}, {70000, 3000, 500}, {20000, 20000, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    values_t v = maker.draw(c.first + c.second, c.keys);
    std::sort(v.begin(), v.begin() + c.first);
    std::sort(v.begin() + c.first, v.end());
    EXPECT_EQ(origins_of(computed_destinations(v)), two_run_arrangement(v, c.first));
  }
}

TEST(ExchangeOrder, EmptyAndSingleLists) {
  EXPECT_EQ(computed_destinations({}), values_t{});
  EXPECT_EQ(computed_destinations({7}), values_t{0});
  // 2, 1a, 1b: the exchange sort reverses the two equal values.
  EXPECT_EQ(computed_destinations({2, 1, 1}), (values_t{2, 1, 0}));
  // The worked example of the method: a carried member, two staying ones
  // and a rotation; slots 0 5 4 3 6 1 2 end in order.
  EXPECT_EQ(origins_of(computed_destinations({0, 1, 2, 1, 0, 0, 1})), (values_t{0, 5, 4, 3, 6, 1, 2}));
}

// The origins written over the values, and the values left sorted in the
// room, against the origins of the list kept apart.
::testing::AssertionResult in_place_agrees(const values_t& v, const s_exchange_ways& ways = exchange_ways_fastest) {
  const dword n = static_cast<dword>(v.size());
  values_t expected(n);
  if (!exchange_origins(v.data(), n, expected.data(), ways)) return ::testing::AssertionFailure() << "no memory";
  values_t sorted = v;
  std::sort(sorted.begin(), sorted.end());
  values_t origin = v;
  std::vector<std::uint64_t> room(exchange_room(n) / sizeof(std::uint64_t) + 1, 0xDEADBEEFDEADBEEFu);
  if (!exchange_origins_in_place(origin.data(), n, room.data(), ways)) {
    return ::testing::AssertionFailure() << "no memory in place";
  }
  values_t left(n);
  if (n > 0) std::memcpy(left.data(), room.data(), sizeof(dword) * n);
  if (origin != expected) return ::testing::AssertionFailure() << "origins, list " << text_of(v);
  if (left != sorted) return ::testing::AssertionFailure() << "sorted values, list " << text_of(v);
  return ::testing::AssertionSuccess();
}

TEST(ExchangeOrder, InPlaceGivesTheSameOrigins) {
  every_list(3, 7, [](const values_t& v) { ASSERT_TRUE(in_place_agrees(v)); });
  ShapeMaker maker(2718);
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    for (int round = 0; round < 60; ++round) {
      const values_t v = (maker.*shape.make)(round % 10 == 0 ? 2000 + maker.pick(3000) : 1 + maker.pick(80));
      for (const auto& way : every_way) ASSERT_TRUE(in_place_agrees(v, way.ways)) << way.name;
    }
  }
}

TEST(ExchangeOrder, EveryWayAgreesOnListsOfManyBlocks) {
  // Random lists too long for any exchange sort: every way of counting
  // ranks and of resolving queues must give the one arrangement.
  ShapeMaker maker(31415);
  const struct {
    const char* name;
    values_t values;
  } lists[] = {
      {"each key twice", maker.each_twice(150000)},    {"each key three times", maker.each_thrice(150000)},
      {"8 keys", maker.draw(150000, 8)},               {"300 keys", maker.draw(150000, 300)},
      {"one large class", maker.one_large_class(150000)}, {"many keys", maker.many_keys(150000)},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.name);
    EXPECT_TRUE(every_way_gives(list.values, computed_destinations(list.values)));
  }
}
