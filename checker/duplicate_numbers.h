#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace MainMod {

/// The indexes, in ascending order, of the numbers of `numbers` that stand at another index too.
std::vector<std::size_t> DuplicatedIndexes(std::span<const std::int32_t> numbers);

}  // namespace MainMod
