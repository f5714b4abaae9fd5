#pragma once

// Everything in which putting machine code on tape differs between the two machines, one table each.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tape/k7_layout.h"

namespace k7bin {

/// The bytes of a whole image holding one file of `header` whose payload is `payload`.
using ImageWriter = std::vector<std::uint8_t> (*)(const tape::FileHeader& header,
                                                  std::span<const std::uint8_t> payload);

struct Machine {
  tape::Family family;
  std::string_view outputSuffix;  // appended to the file's stem to name the image
  // The memory that a record may fill without a warning; the rest is ROM or input/output space.
  std::uint32_t firstRam;
  std::uint32_t lastRam;
  std::string_view romSpace;  // that rest, as the warning tells it
  ImageWriter writeImage;
};

extern const Machine kMo5;
extern const Machine kTo7;
inline constexpr const Machine* kMachines[] = {&kMo5, &kTo7};

}  // namespace k7bin
