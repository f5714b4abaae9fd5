#include "k7cat/options.h"

#include <string_view>

#include "platform/gnu_options.h"

namespace k7cat {
namespace {

constexpr platform::OptionSpec kList{'l', "list"};
constexpr platform::OptionSpec kMachine{'m', "machine", "a machine (mo5 or to7)"};
constexpr platform::OptionSpec kRaw{0, "raw"};
constexpr platform::OptionSpec kHelp{0, "help"};
constexpr platform::OptionSpec kVersion{0, "version"};
constexpr platform::OptionSpec kSpecs[] = {kList, kMachine, kRaw, kHelp, kVersion};

}  // namespace

std::optional<Options> ParseOptions(std::span<const std::string> arguments, std::string& error) {
  const std::optional<platform::ParsedCommandLine> parsed = platform::ParseGnuOptions(arguments, kSpecs, error);
  if (!parsed) return std::nullopt;
  Options options;
  for (const platform::FoundOption& found : parsed->options) {
    const std::string_view name = found.spec->longName;
    if (name == kList.longName) {
      options.output = Output::kList;
    } else if (name == kRaw.longName) {
      options.output = Output::kRaw;
    } else if (name == kHelp.longName) {
      options.help = true;
    } else if (name == kVersion.longName) {
      options.version = true;
    } else if (name == kMachine.longName) {
      options.machine = tape::FamilyNamed(found.value);
      if (!options.machine) {
        error = "unknown machine '" + found.value + "' (mo5 or to7)";
        return std::nullopt;
      }
    }
  }
  options.images = parsed->operands;
  if (options.images.empty() && !options.help && !options.version) {
    error = "no image named";
    return std::nullopt;
  }
  return options;
}

}  // namespace k7cat
