/*
 * Checks DuplicatedIndexes on a table of small lists worked by hand, then on random lists against
 * a plain comparison of every pair. The function picks its method from the numbers themselves, so
 * the inputs are shaped to lead it through the early return, the bitmaps and the sort by keys.
 */
#include "checker/duplicate_numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using MainMod::DuplicatedIndexes;

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

// The rule itself: every index whose number stands at another index too, comparing every pair.
std::vector<std::size_t> DuplicatedComparingEveryPair(const std::vector<std::int32_t>& numbers) {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    for (std::size_t j = 0; j < numbers.size(); ++j) {
      // The break after the first match keeps an index from being listed twice: {5, 5, 5} gives 0,
      // 1, 2.
      if (i != j && numbers[i] == numbers[j]) {
        indexes.push_back(i);
        break;
      }
    }
  }
  return indexes;
}

// Two rows reach the sort: the ends of the range span 2^32 values, and the high-byte row spans
// 16,777,217, a 64th of which is far above its three numbers.
TEST(DuplicatedIndexes, NamesEachIndexOfARepeatedNumberOnce) {
  const struct {
    const char* name;
    std::vector<std::int32_t> numbers;
    std::vector<std::size_t> indexes;
  } kCases[] = {
      {"none", {}, {}},
      {"one", {7}, {}},
      {"rising", {10, 20, 30}, {}},
      {"falling without a repeat", {30, 20, 10, 15}, {}},
      {"a pair apart", {10, 20, 15, 20}, {1, 3}},
      {"three equal", {5, 5, 5}, {0, 1, 2}},
      {"two groups", {1, 2, 1, 2, 3}, {0, 1, 2, 3}},
      {"the ends of the range", {kHighest, kLowest, 0, kLowest, kHighest, -1}, {0, 1, 3, 4}},
      {"numbers that differ in their high byte only", {0x01000005, 0x02000005, 0x01000005}, {0, 2}},
      {"negative and positive of one magnitude", {-5, 5, -5}, {0, 2}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.indexes, DuplicatedIndexes(c.numbers));
  }
}

TEST(DuplicatedIndexes, SortingAgreesWithComparingEveryPairOnRandomNumbers) {
  std::uint32_t seed = 99;
  // Gives the upper 16 bits, 0 to 65535; the fixed seed makes each run test the same lists.
  const auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  for (int round = 0; round < 1000; ++round) {
    std::vector<std::int32_t> numbers(next() % 400);
    std::int32_t rising = static_cast<std::int32_t>(next()) - 40000;
    for (std::int32_t& number : numbers) {
      const auto random = static_cast<std::int32_t>(next());
      switch (round % 5) {
        // Within a narrow range (the bitmaps): rising in steps of 0 to 2, or a few values, or some.
        case 0: number = rising += random % 3; break;
        case 1: number = random % 3; break;
        case 2: number = random % 500 - 250; break;
        // Far apart (the sort): any 32 bits, or a few values far from each other.
        case 3: number = static_cast<std::int32_t>(next() << 16 | next()); break;
        // Fifty values from -1,000,000,000 to 960,000,000, so the arithmetic stays within 32 bits
        // and lists of up to 399 numbers repeat many.
        default: number = random % 50 * 40'000'000 - 1'000'000'000;
      }
    }
    ASSERT_EQ(DuplicatedComparingEveryPair(numbers), DuplicatedIndexes(numbers))
        << testing::PrintToString(numbers);
  }
}

}  // namespace
