#pragma once

// Everything in which storing a program differs between the two machines, one table each.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "basic/keywords.h"
#include "tape/image_names.h"
#include "tape/k7_layout.h"

namespace k7tok {

/// The bytes of a whole image holding one stored program, named `name`.
using ImageWriter = std::vector<std::uint8_t> (*)(const tape::CassetteName& name,
                                                 std::span<const std::uint8_t> storedProgram);

struct Machine {
  std::string_view name;           // as -m takes it
  tape::Family family;
  basic::Dialect dialect;          // its BASIC 1.0
  std::uint16_t firstLinkAddress;  // where the first line's link field sits in memory
  bool dataEndsAtColon;            // DATA is literal up to a ':' outside quotes, else to the line's end
  bool keepsAccentsInCode;         // outside quotes and REM: 16 xx and the letter, else the letter only
  std::string_view outputSuffix;   // appended to the listing's stem to name the image
  ImageWriter writeImage;
};

extern const Machine kMo5;
extern const Machine kTo7;

}  // namespace k7tok
