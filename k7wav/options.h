#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sound/modulator.h"
#include "sound/recording.h"
#include "tape/k7_layout.h"

namespace k7wav {

struct Options {
  std::optional<tape::Family> machine;    // forced; else found in each input
  sound::SampleFormat format;             // of the sound written
  std::uint32_t gapMilliseconds = sound::kDefaultGapMilliseconds;
  std::optional<sound::Channel> channel;  // of a stereo recording read; else the stronger one
  std::optional<std::string> output;      // -o: the output's name, "-" for standard output
  bool force = false;                     // an existing K7 may be replaced by one from a recording
  bool help = false;
  bool version = false;
  std::vector<std::string> inputs;
};

/// Reads the command line the GNU way (see platform/gnu_options.h). On a usage error returns
/// nothing and says what is wrong in `error`: an unknown option or value, a number out of its
/// range, no input, -o with several inputs, or standard input without -o.
std::optional<Options> ParseOptions(std::span<const std::string> arguments, std::string& error);

/// The name of the output made from `input` when -o names none: the file name without its folder
/// and its last extension, its case kept, followed by `extension` (".wav" or ".K7").
std::string OutputName(const std::string& input, std::string_view extension);

}  // namespace k7wav
