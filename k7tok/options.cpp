/*
 * Turns the command line into an Options value in stages: the platform's GNU parser matches the
 * arguments against kRules, each option found is copied into its field, and UsageFault then judges
 * the combination. The first stage that fails ends the work with no Options returned.
 */
#include "k7tok/options.h"

#include <algorithm>

#include "platform/gnu_options.h"

namespace k7tok {
namespace {

constexpr platform::OptionRule kMachineOption{'m', "machine", "a machine (mo5 or to7)"};
constexpr platform::OptionRule kOutput{'o', "output", "an image name"};
constexpr platform::OptionRule kHelp{0, "help"};
constexpr platform::OptionRule kVersion{0, "version"};
// Two rules share the short letter 0, so ParseOptions tells options apart by their long names.
constexpr platform::OptionRule kRules[] = {kMachineOption, kOutput, kHelp, kVersion};

const Machine* MachineNamed(std::string_view name) {
  const std::optional<tape::Family> family = tape::FamilyNamed(name);
  if (!family) return nullptr;
  // Whatever known family is not the MO5 is taken for the TO7 here.
  return *family == tape::Family::kMo5 ? &kMo5 : &kTo7;
}

// What is wrong with a command line whose every option is known; empty when nothing is.
std::string UsageFault(const Options& options) {
  // Help or version excuses the rest: `--help -o x` passes with no listing.
  if (options.help || options.version) return {};
  if (options.listings.empty()) return "no listing named";
  if (options.output && options.machine == nullptr) return "-o needs -m: an image is for one machine";
  if (options.output && options.listings.size() > 1) return "-o takes one listing";
  const bool readsInput = std::find(options.listings.begin(), options.listings.end(), kStandardStream) !=
                          options.listings.end();
  // Any -o that gets this far has a machine and a single listing, so testing -o is enough.
  if (readsInput && !options.output) return "a listing read from standard input needs -o and -m";
  return {};
}

}  // namespace

std::optional<Options> ParseOptions(std::span<const std::string> arguments, std::string& error) {
  const std::optional<platform::ParsedCommandLine> parsed = platform::ParseGnuOptions(arguments, kRules, error);
  if (!parsed) return std::nullopt;
  Options options;
  for (const platform::FoundOption& found : parsed->options) {
    const std::string_view name = found.rule->longName;
    if (name == kHelp.longName) {
      options.help = true;
    } else if (name == kVersion.longName) {
      options.version = true;
    } else if (name == kOutput.longName) {
      options.output = found.value;
    } else if (name == kMachineOption.longName) {
      options.machine = MachineNamed(found.value);
      if (options.machine == nullptr) {
        error = "unknown machine '" + found.value + "' (mo5 or to7)";
        return std::nullopt;
      }
    }
  }
  options.listings = parsed->operands;
  // On success this also empties `error`.
  error = UsageFault(options);
  if (!error.empty()) return std::nullopt;
  return options;
}

}  // namespace k7tok
