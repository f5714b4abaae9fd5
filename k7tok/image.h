#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tape/image_names.h"

namespace k7tok {

/// The MO5 cassette image of a stored program: a header block (name, BAS, type 00, mode 00, 00),
/// data blocks of 254 bytes (the last 1 to 254), an end block.
std::vector<std::uint8_t> Mo5Image(const tape::CassetteName& name, std::span<const std::uint8_t> storedProgram);

/// The TO7-70's: a header block of 20 bytes, data blocks of 255 bytes, an end block.
std::vector<std::uint8_t> To7Image(const tape::CassetteName& name, std::span<const std::uint8_t> storedProgram);

}  // namespace k7tok
