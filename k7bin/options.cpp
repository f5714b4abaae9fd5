#include "k7bin/options.h"

#include <algorithm>

#include "k7bin/hex_records.h"
#include "platform/gnu_options.h"
#include "platform/text_encoding.h"

namespace k7bin {
namespace {

constexpr platform::OptionRule kMachineOption{'m', "machine", "a machine (mo5 or to7)"};
constexpr platform::OptionRule kOutput{'o', "output", "an image name"};
constexpr platform::OptionRule kLoad{0, "load", "an address"};
constexpr platform::OptionRule kExec{0, "exec", "an address"};
constexpr platform::OptionRule kName{0, "name", "a name on the tape"};
constexpr platform::OptionRule kForce{'f', "force"};
constexpr platform::OptionRule kHelp{0, "help"};
constexpr platform::OptionRule kVersion{0, "version"};
constexpr platform::OptionRule kRules[] = {kMachineOption, kOutput, kLoad, kExec, kName, kForce, kHelp, kVersion};

const Machine* MachineNamed(std::string_view name) {
  const std::optional<tape::Family> family = tape::FamilyNamed(name);
  if (!family) return nullptr;
  for (const Machine* machine : kMachines) {
    if (machine->family == *family) return machine;
  }
  return nullptr;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if ((text[i] | 0x20) != (prefix[i] | 0x20)) return false;
  }
  return true;
}

// Fills `field` from `text`, as a header holds it: in the system's code page, space-filled; false
// when `text` has more characters than the field has bytes.
template <std::size_t size>
bool FillField(std::string_view text, std::array<std::uint8_t, size>& field) {
  if (platform::CharacterCount(text) > size) return false;
  const tape::CassetteName bytes = tape::MakeCassetteName(std::string(text));
  std::copy_n(bytes.begin(), size, field.begin());
  return true;
}

// Reads --name=NAME or --name=NAME.EXT into `options`; false when a part is too long.
bool ReadName(std::string_view value, Options& options, std::string& error) {
  const std::size_t dot = value.rfind('.');
  options.name.emplace();
  if (!FillField(value.substr(0, dot), *options.name)) {
    error = "the name '" + std::string(value.substr(0, dot)) + "' has more than 8 characters";
    return false;
  }
  if (dot == std::string_view::npos) return true;
  options.extension.emplace();
  if (!FillField(value.substr(dot + 1), *options.extension)) {
    error = "the extension '" + std::string(value.substr(dot + 1)) + "' has more than 3 characters";
    return false;
  }
  return true;
}

// What is wrong with a command line whose every option is known; empty when nothing is.
std::string UsageFault(const Options& options) {
  if (options.help || options.version) return {};
  if (options.files.empty()) return "no file named";
  if (options.output && options.machine == nullptr) return "-o needs -m: an image is for one machine";
  if (options.output && options.files.size() > 1) return "-o takes one file";
  const bool readsInput = std::find(options.files.begin(), options.files.end(), kStandardStream) != options.files.end();
  if (readsInput && !options.output) return "a file read from standard input needs -o and -m";
  return {};
}

}  // namespace

std::optional<std::uint32_t> ParseAddress(std::string_view text) {
  int base = 10;
  for (std::string_view prefix : {"0x", "&h", "$"}) {
    if (StartsWithNoCase(text, prefix)) {
      text.remove_prefix(prefix.size());
      base = 16;
      break;
    }
  }
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    if (value > kTopAddress) return std::nullopt;
  }
  return value;
}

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
    } else if (name == kForce.longName) {
      options.force = true;
    } else if (name == kOutput.longName) {
      options.output = found.value;
    } else if (name == kName.longName) {
      if (!ReadName(found.value, options, error)) return std::nullopt;
    } else if (name == kLoad.longName || name == kExec.longName) {
      const std::optional<std::uint32_t> address = ParseAddress(found.value);
      if (!address) {
        error = "--" + std::string(name) + ": '" + found.value +
                "' is no address (decimal, or hex as 0x3000, &H3000 or $3000; at most 0xFFFF)";
        return std::nullopt;
      }
      (name == kLoad.longName ? options.code.load : options.code.exec) = address;
    } else if (name == kMachineOption.longName) {
      options.machine = MachineNamed(found.value);
      if (options.machine == nullptr) {
        error = "unknown machine '" + found.value + "' (mo5 or to7)";
        return std::nullopt;
      }
    }
  }
  options.files = parsed->operands;
  error = UsageFault(options);
  if (!error.empty()) return std::nullopt;
  return options;
}

}  // namespace k7bin
