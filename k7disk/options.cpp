#include "k7disk/options.h"

#include <algorithm>

#include "disk/file_names.h"
#include "platform/console.h"
#include "platform/gnu_options.h"
#include "platform/operand_files.h"

namespace k7disk {
namespace {

constexpr platform::OptionRule kDelete{'d', "delete"};
constexpr platform::OptionRule kNew{'n', "new"};
constexpr platform::OptionRule kForce{'f', "force"};
constexpr platform::OptionRule kOutput{'o', "output", "an image name"};
constexpr platform::OptionRule kFace{0, "face", "a face (0 or 1)"};
constexpr platform::OptionRule kTracks{0, "tracks", "a number of tracks (40 or 80)"};
constexpr platform::OptionRule kFaces{0, "faces", "a number of faces (1 or 2)"};
constexpr platform::OptionRule kName{0, "name", "a name on the disk (NAME or NAME.EXT)"};
constexpr platform::OptionRule kSystem{0, "system", "a DOS disk"};
constexpr platform::OptionRule kAutorun{0, "autorun", "a name on the disk (NAME or NAME.EXT)"};
constexpr platform::OptionRule kHelp{0, "help"};
constexpr platform::OptionRule kVersion{0, "version"};
constexpr platform::OptionRule kRules[] = {kDelete, kNew,   kForce,   kOutput, kFace, kTracks, kFaces,
                                           kName,   kSystem, kAutorun, kHelp,   kVersion};

// `text` as one of `choices`; nothing for anything else.
std::optional<int> Choice(const std::string& text, std::initializer_list<int> choices) {
  for (int choice : choices) {
    if (text == std::to_string(choice)) return choice;
  }
  return std::nullopt;
}

// NAME or NAME.EXT, split at its first dot, each part as the DOS takes it.
std::optional<GivenName> ReadName(const std::string& option, const std::string& value, std::string& error) {
  const std::size_t dot = value.find('.');
  GivenName given{value.substr(0, dot), std::nullopt};
  if (dot != std::string::npos) given.extension = value.substr(dot + 1);
  std::string why;
  if (!disk::MakeNameFields(given.name, given.extension.value_or(""), why)) {
    error = "--" + option + "=" + value + ": " + why;
    return std::nullopt;
  }
  return given;
}

// What is wrong with a command line whose every option is known; empty when nothing is.
std::string UsageFault(const Options& options) {
  if (options.help || options.version) return {};
  if (options.disk.empty()) return "no disk named";
  if (options.disk == platform::kStandardStream) return "DISK is a file, not standard input: k7disk writes it in place";
  if (options.remove && options.files.empty()) return "-d needs the names of the files to delete";
  if (options.remove && options.blank) return "-d and -n: a blank disk holds nothing to delete";
  if (options.blank && options.output) return "-n and -o: -n makes DISK itself blank, and -o leaves DISK as it is";
  if (options.force && !options.blank) return "-f goes with -n: it lets -n replace an existing disk";
  if (options.faces == 2 && options.tracks.value_or(40) != 80) return "--faces=2 needs --tracks=80";
  if (options.name && (options.remove || options.files.size() != 1)) return "--name names the file of one FILE";
  if (std::count(options.files.begin(), options.files.end(), platform::kStandardStream) > 1 && !options.remove) {
    return "standard input ('-') can be read once";
  }
  return {};
}

}  // namespace

std::optional<Options> ParseOptions(std::span<const std::string> arguments, std::string& error) {
  const std::optional<platform::ParsedCommandLine> parsed = platform::ParseGnuOptions(arguments, kRules, error);
  if (!parsed) return std::nullopt;
  Options options;
  for (const platform::FoundOption& found : parsed->options) {
    const std::string_view name = found.rule->longName;
    const auto choice = [&](std::initializer_list<int> choices, std::optional<int>& into, const char* which) {
      into = Choice(found.value, choices);
      if (!into) error = "--" + std::string(name) + "=" + found.value + ": " + which;
      return into.has_value();
    };
    if (name == kHelp.longName) {
      options.help = true;
    } else if (name == kVersion.longName) {
      options.version = true;
    } else if (name == kDelete.longName) {
      options.remove = true;
    } else if (name == kNew.longName) {
      options.blank = true;
    } else if (name == kForce.longName) {
      options.force = true;
    } else if (name == kOutput.longName) {
      options.output = found.value;
    } else if (name == kSystem.longName) {
      options.system = found.value;
    } else if (name == kFace.longName) {
      if (!choice({0, 1}, options.face, "a disk has faces 0 and 1")) return std::nullopt;
    } else if (name == kTracks.longName) {
      if (!choice({40, 80}, options.tracks, "a disk has 40 or 80 tracks")) return std::nullopt;
    } else if (name == kFaces.longName) {
      if (!choice({1, 2}, options.faces, "a disk has 1 or 2 faces")) return std::nullopt;
    } else if (name == kName.longName || name == kAutorun.longName) {
      std::optional<GivenName> given = ReadName(std::string(name), found.value, error);
      if (!given) return std::nullopt;
      (name == kName.longName ? options.name : options.autorun) = std::move(given);
    }
  }
  if (!parsed->operands.empty()) {
    options.disk = parsed->operands.front();
    for (auto operand = parsed->operands.begin() + 1; operand != parsed->operands.end(); ++operand) {
      if (options.remove) {
        options.files.push_back(*operand);
        continue;
      }
      const std::vector<std::string> names = platform::ExpandedFileNames(*operand);
      options.files.insert(options.files.end(), names.begin(), names.end());
    }
  }
  error = UsageFault(options);
  if (!error.empty()) return std::nullopt;
  return options;
}

}  // namespace k7disk
