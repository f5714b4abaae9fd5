#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "k7tok/machine.h"
#include "platform/operand_files.h"

namespace k7tok {

/// Standard input as a listing, and standard output as an image.
using platform::kStandardStream;

struct Options {
  const Machine* machine = nullptr;   // both machines when none is named
  std::optional<std::string> output;  // the image's name, given with -o
  bool help = false;
  bool version = false;
  std::vector<std::string> listings;
};

/// Reads the command line the GNU way (platform/gnu_options.h). On a usage error returns nothing
/// and says what is wrong in `error`: -o without -m or with more or less than one listing, a
/// listing read from standard input without -o.
std::optional<Options> ParseOptions(std::span<const std::string> arguments, std::string& error);

}  // namespace k7tok
