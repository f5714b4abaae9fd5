#include "platform/gnu_options.h"

#include <algorithm>

namespace platform {
namespace {

std::string NeedsValue(std::string_view written, const OptionSpec& spec) {
  return "option '" + std::string(written) + "' needs " + std::string(spec.valueName);
}

}  // namespace

std::optional<ParsedCommandLine> ParseGnuOptions(std::span<const std::string> arguments,
                                                 std::span<const OptionSpec> specs, std::string& error) {
  ParsedCommandLine parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
      parsed.operands.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      const std::string_view name = argument.substr(2, equals == std::string_view::npos ? equals : equals - 2);
      const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) {
        return !s.longName.empty() && s.longName == name;
      });
      const std::string written = "--" + std::string(name);
      if (spec == specs.end()) {
        error = "unknown option '" + std::string(equals == std::string_view::npos ? argument : written) + "'";
        return std::nullopt;
      }
      if (!spec->TakesValue()) {
        if (equals != std::string_view::npos) {
          error = "option '" + written + "' takes no value";
          return std::nullopt;
        }
        parsed.options.push_back({&*spec, {}});
      } else if (equals != std::string_view::npos) {
        parsed.options.push_back({&*spec, std::string(argument.substr(equals + 1))});
      } else if (i + 1 < arguments.size()) {
        parsed.options.push_back({&*spec, arguments[++i]});
      } else {
        error = NeedsValue(written, *spec);
        return std::nullopt;
      }
    } else {
      for (std::size_t k = 1; k < argument.size(); ++k) {
        const char letter = argument[k];
        const auto spec = std::find_if(specs.begin(), specs.end(),
                                       [&](const OptionSpec& s) { return s.shortName != 0 && s.shortName == letter; });
        if (spec == specs.end()) {
          error = "unknown option '-" + std::string(1, letter) + "'";
          return std::nullopt;
        }
        if (!spec->TakesValue()) {
          parsed.options.push_back({&*spec, {}});
          continue;
        }
        // The rest of the word is the value, or else the next word.
        if (k + 1 < argument.size()) {
          parsed.options.push_back({&*spec, std::string(argument.substr(k + 1))});
        } else if (i + 1 < arguments.size()) {
          parsed.options.push_back({&*spec, arguments[++i]});
        } else {
          error = NeedsValue("-" + std::string(1, letter), *spec);
          return std::nullopt;
        }
        break;
      }
    }
  }
  return parsed;
}

}  // namespace platform
