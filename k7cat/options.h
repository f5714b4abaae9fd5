#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "basic/keywords.h"
#include "tape/k7_layout.h"

namespace k7cat {

/// What to give out of each image.
enum class Output {
  kText,  // the text of every text-mode file, as the machine's LOAD reads it
  kRaw,   // the payload bytes of every file, as they are
  kList,     // one line per file
  kExtract,  // each file written to a file of its own, nothing to standard output
};

struct Options {
  Output output = Output::kText;
  std::optional<tape::Family> machine;  // forced; else found in each image
  std::optional<basic::Dialect> basic;  // the TO7's BASIC, forced; else found in each program
  std::optional<int> tracks;            // a SAP disk's tracks, forced; else found in each archive
  std::string directory;                // where files are extracted; empty: the current directory
  bool force = false;                   // an extracted file replaces one that stands at its name
  bool help = false;
  bool version = false;
  std::vector<std::string> images;  // none: standard input, when it is no terminal
};

/// Reads the command line the GNU way: short options alone or bundled (-l, -mmo5, -m mo5), long
/// ones with or without '=' (--machine=to7, --machine to7), "--" ending the options, and anything
/// else an image ("-" standard input). On a usage error returns nothing and says what is wrong in
/// `error`.
std::optional<Options> ParseOptions(std::span<const std::string> arguments, std::string& error);

}  // namespace k7cat
