#pragma once

#include <cstdint>
#include <span>

#include "converter/machine_profile.h"

/// Writes the MO5 cassette image of `preparedText` to `file`: header block, data blocks of 254 text
/// bytes (the last 1 to 254), end block. A failed write throws RunTimeError.
void WriteMo5Image(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText);

/// The byte that, added to the sum of `bytes`, gives a multiple of 256. `runningValue` is the
/// starting value (callers set it to 0) and holds the result on return.
std::uint8_t NegatedByteSum(std::span<const std::uint8_t> bytes, std::int32_t& runningValue);
