#include "k7cat/options.h"

#include <string_view>

#include "platform/gnu_options.h"

namespace k7cat {
namespace {

constexpr platform::OptionRule kList{'l', "list"};
constexpr platform::OptionRule kMachine{'m', "machine", "a machine (mo5 or to7)"};
constexpr platform::OptionRule kBasic{0, "basic", "a BASIC (1 or 128)"};
constexpr platform::OptionRule kRaw{0, "raw"};
constexpr platform::OptionRule kTracks{0, "tracks", "a number of tracks (40 or 80)"};
constexpr platform::OptionRule kExtract{'x', "extract"};
constexpr platform::OptionRule kDirectory{'C', "directory", "a folder"};
constexpr platform::OptionRule kForce{'f', "force"};
constexpr platform::OptionRule kHelp{0, "help"};
constexpr platform::OptionRule kVersion{0, "version"};
constexpr platform::OptionRule kRules[] = {kList, kMachine, kBasic, kTracks, kRaw, kExtract, kDirectory, kForce, kHelp, kVersion};

// The TO7-70 runs BASIC 1.0 or, from its cartridge, BASIC 128; the MO5 has only its BASIC 1.0.
std::optional<basic::Dialect> To7BasicNamed(std::string_view name) {
  if (name == "1") return basic::Dialect::kTo7;
  if (name == "128") return basic::Dialect::kTo7Basic128;
  return std::nullopt;
}

}  // namespace

std::optional<Options> ParseOptions(std::span<const std::string> arguments, std::string& error) {
  const std::optional<platform::ParsedCommandLine> parsed = platform::ParseGnuOptions(arguments, kRules, error);
  if (!parsed) return std::nullopt;
  Options options;
  Output toStandardOutput = Output::kText;  // the last of --list and --raw
  bool extract = false;
  bool directory = false;
  for (const platform::FoundOption& found : parsed->options) {
    const std::string_view name = found.rule->longName;
    if (name == kList.longName) {
      toStandardOutput = Output::kList;
    } else if (name == kRaw.longName) {
      toStandardOutput = Output::kRaw;
    } else if (name == kExtract.longName) {
      extract = true;
    } else if (name == kDirectory.longName) {
      if (found.value.empty()) {
        error = "option '-C' needs a folder, not an empty name";
        return std::nullopt;
      }
      directory = true;
      options.directory = found.value;
    } else if (name == kForce.longName) {
      options.force = true;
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
    } else if (name == kTracks.longName) {
      if (found.value != "40" && found.value != "80") {
        error = "unknown number of tracks '" + found.value + "' (40 or 80)";
        return std::nullopt;
      }
      options.tracks = found.value == "40" ? 40 : 80;
    } else if (name == kBasic.longName) {
      options.basic = To7BasicNamed(found.value);
      if (!options.basic) {
        error = "unknown BASIC '" + found.value + "' (1 or 128)";
        return std::nullopt;
      }
    }
  }
  if (extract && toStandardOutput != Output::kText) {
    error = std::string("-x writes files, and ") + (toStandardOutput == Output::kList ? "--list" : "--raw") +
            " writes to standard output: give one of them";
    return std::nullopt;
  }
  if (!extract && (options.force || directory)) {
    error = std::string(options.force ? "-f" : "-C") + " is for -x: it says how files are extracted";
    return std::nullopt;
  }
  options.output = extract ? Output::kExtract : toStandardOutput;
  if (options.basic && options.machine == tape::Family::kMo5) {
    error = "--basic is for TO7 images: the MO5 has one BASIC";
    return std::nullopt;
  }
  options.images = parsed->operands;
  return options;
}

}  // namespace k7cat
