#include "checker/duplicate_numbers.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace MainMod {
namespace {

// A number and its index in one word, the number (its sign bit flipped, so that negative numbers
// come first) above the index: in ascending order of keys, equal numbers stand side by side.
using Key = std::uint64_t;

Key KeyOf(std::int32_t number, std::size_t index) {
  const std::uint32_t ordered = static_cast<std::uint32_t>(number) ^ 0x8000'0000u;
  return Key{ordered} << 32 | index;
}
std::uint32_t NumberPart(Key key) { return static_cast<std::uint32_t>(key >> 32); }
std::size_t IndexPart(Key key) { return static_cast<std::size_t>(key & 0xFFFF'FFFFu); }

// The keys of `numbers` in ascending order. The keys are made in index order, so a stable sort on
// the number part alone is enough: four passes of one byte each (least significant first), a pass
// skipped when all keys share its byte, as most line numbers share their high bytes.
std::unique_ptr<Key[]> SortedKeys(std::span<const std::int32_t> numbers) {
  const std::size_t count = numbers.size();
  auto keys = std::make_unique_for_overwrite<Key[]>(count);
  auto spare = std::make_unique_for_overwrite<Key[]>(count);
  std::array<std::array<std::size_t, 256>, 4> histograms{};
  for (std::size_t i = 0; i < count; ++i) {
    keys[i] = KeyOf(numbers[i], i);
    const std::uint32_t number = NumberPart(keys[i]);
    for (int pass = 0; pass < 4; ++pass) ++histograms[pass][(number >> (8 * pass)) & 0xFF];
  }

  for (int pass = 0; pass < 4; ++pass) {
    const int shift = 32 + 8 * pass;
    const auto digit = [shift](Key key) { return static_cast<std::size_t>((key >> shift) & 0xFF); };
    std::array<std::size_t, 256>& histogram = histograms[pass];
    if (histogram[digit(keys[0])] == count) continue;
    std::size_t offset = 0;
    for (std::size_t& slot : histogram) offset += std::exchange(slot, offset);  // now where each digit starts
    for (std::size_t i = 0; i < count; ++i) spare[histogram[digit(keys[i])]++] = keys[i];
    std::swap(keys, spare);
  }
  return keys;
}

// The rule itself, for lists too long for an index to fit the low half of a key.
std::vector<bool> DuplicatedBySorting(std::span<const std::int32_t> numbers) {
  std::vector<std::pair<std::int32_t, std::size_t>> byNumber;
  byNumber.reserve(numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) byNumber.emplace_back(numbers[i], i);
  std::sort(byNumber.begin(), byNumber.end());
  std::vector<bool> duplicated(numbers.size());
  for (std::size_t k = 1; k < byNumber.size(); ++k) {
    if (byNumber[k].first != byNumber[k - 1].first) continue;
    duplicated[byNumber[k].second] = duplicated[byNumber[k - 1].second] = true;
  }
  return duplicated;
}

std::vector<bool> DuplicatedByKeys(std::span<const std::int32_t> numbers) {
  const std::unique_ptr<Key[]> keys = SortedKeys(numbers);
  std::vector<bool> duplicated(numbers.size());
  for (std::size_t k = 1; k < numbers.size(); ++k) {
    if (NumberPart(keys[k]) != NumberPart(keys[k - 1])) continue;
    duplicated[IndexPart(keys[k])] = duplicated[IndexPart(keys[k - 1])] = true;
  }
  return duplicated;
}

std::vector<std::size_t> IndexesOf(const std::vector<bool>& duplicated) {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < duplicated.size(); ++i) {
    if (duplicated[i]) indexes.push_back(i);
  }
  return indexes;
}

// Numbers within a range of `span` values from `lowest` on, as line numbers are, need no sort: one
// bit for each value seen, one for each value seen again, and a second pass reads the latter.
std::vector<std::size_t> DuplicatedByBitmaps(std::span<const std::int32_t> numbers, std::int32_t lowest,
                                             std::uint64_t span) {
  const auto place = [lowest](std::int32_t number) {
    return static_cast<std::uint64_t>(std::int64_t{number} - lowest);
  };
  std::vector<std::uint64_t> seen(span / 64 + 1);
  std::vector<std::uint64_t> seenAgain(seen.size());
  for (const std::int32_t number : numbers) {
    const std::uint64_t at = place(number);
    const std::uint64_t bit = std::uint64_t{1} << (at % 64);
    seenAgain[at / 64] |= seen[at / 64] & bit;
    seen[at / 64] |= bit;
  }
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::uint64_t at = place(numbers[i]);
    if ((seenAgain[at / 64] >> (at % 64)) & 1) indexes.push_back(i);
  }
  return indexes;
}

}  // namespace

std::vector<std::size_t> DuplicatedIndexes(std::span<const std::int32_t> numbers) {
  // Strictly rising numbers, as in most listings, repeat none.
  if (std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<>()) == numbers.end()) {
    return {};
  }
  // Bitmaps over the numbers' range where they take no more room than the sort's two arrays of keys.
  const auto [lowest, highest] = std::minmax_element(numbers.begin(), numbers.end());
  const std::uint64_t span = static_cast<std::uint64_t>(std::int64_t{*highest} - *lowest) + 1;
  if (span / 64 <= numbers.size()) return DuplicatedByBitmaps(numbers, *lowest, span);

  if (numbers.size() > std::numeric_limits<std::uint32_t>::max()) {
    return IndexesOf(DuplicatedBySorting(numbers));
  }
  return IndexesOf(DuplicatedByKeys(numbers));
}

}  // namespace MainMod
