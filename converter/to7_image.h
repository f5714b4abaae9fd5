#pragma once

#include <cstdint>
#include <span>

#include "converter/machine_profile.h"

/// Writes the TO7-70 cassette image of `preparedText` to `file`: header block, data blocks of 255
/// text bytes (the last 1 to 255), end block. A failed write throws RunTimeError.
void WriteTo7Image(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText);

/// The sum of `bytes` modulo 256.
std::uint8_t ByteSum(std::span<const std::uint8_t> bytes);
