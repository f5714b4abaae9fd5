#include "k7cat/options.h"

#include <string_view>

namespace k7cat {
namespace {

std::optional<tape::Family> MachineNamed(std::string_view name) {
  if (name == "mo5" || name == "MO5") return tape::Family::kMo5;
  if (name == "to7" || name == "TO7") return tape::Family::kTo7;
  return std::nullopt;
}

bool SetMachine(Options& options, std::string_view name, std::string& error) {
  options.machine = MachineNamed(name);
  if (!options.machine) error = "unknown machine '" + std::string(name) + "' (mo5 or to7)";
  return options.machine.has_value();
}

}  // namespace

std::optional<Options> ParseOptions(std::span<const std::string> arguments, std::string& error) {
  Options options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
      options.images.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      const std::string_view name = argument.substr(2, equals == std::string_view::npos ? equals : equals - 2);
      const bool hasValue = equals != std::string_view::npos;
      if (name == "machine") {
        if (!hasValue && i + 1 == arguments.size()) {
          error = "option '--machine' needs a machine (mo5 or to7)";
          return std::nullopt;
        }
        if (!SetMachine(options, hasValue ? argument.substr(equals + 1) : arguments[++i], error)) return std::nullopt;
        continue;
      }
      if (hasValue) {
        error = "option '--" + std::string(name) + "' takes no value";
        return std::nullopt;
      }
      if (name == "list") {
        options.output = Output::kList;
      } else if (name == "raw") {
        options.output = Output::kRaw;
      } else if (name == "help") {
        options.help = true;
      } else if (name == "version") {
        options.version = true;
      } else {
        error = "unknown option '" + std::string(argument) + "'";
        return std::nullopt;
      }
    } else {
      for (std::size_t k = 1; k < argument.size(); ++k) {
        const char letter = argument[k];
        if (letter == 'l') {
          options.output = Output::kList;
        } else if (letter == 'm') {
          std::string_view value = argument.substr(k + 1);
          if (value.empty()) {
            if (i + 1 == arguments.size()) {
              error = "option '-m' needs a machine (mo5 or to7)";
              return std::nullopt;
            }
            value = arguments[++i];
          }
          if (!SetMachine(options, value, error)) return std::nullopt;
          break;
        } else {
          error = "unknown option '-" + std::string(1, letter) + "'";
          return std::nullopt;
        }
      }
    }
  }
  if (options.images.empty() && !options.help && !options.version) {
    error = "no image named";
    return std::nullopt;
  }
  return options;
}

}  // namespace k7cat
