#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "k7bin/code_input.h"
#include "k7bin/image.h"
#include "k7bin/machine.h"
#include "platform/operand_files.h"

namespace k7bin {

/// Standard input as a file of code, and standard output as an image.
using platform::kStandardStream;

struct Options {
  const Machine* machine = nullptr;        // both machines when none is named
  std::optional<std::string> output;       // the image's name, given with -o
  CodeSettings code;                       // --load and --exec
  std::optional<tape::CassetteName> name;  // --name
  std::optional<Extension> extension;      // --name=NAME.EXT
  bool force = false;                      // replace an older image whatever it holds
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

/// An address as the command line gives it: decimal, or hex as 0x3000, &H3000 or $3000 (any case),
/// at most 0xFFFF; nothing for anything else.
std::optional<std::uint32_t> ParseAddress(std::string_view text);

/// Reads the command line the GNU way (platform/gnu_options.h). On a usage error returns nothing
/// and says what is wrong in `error`: a bad address or name, -o without -m or with more or less
/// than one file, a file read from standard input without -o.
std::optional<Options> ParseOptions(std::span<const std::string> arguments, std::string& error);

}  // namespace k7bin
