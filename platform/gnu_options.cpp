/*
 * Walks the words once, left to right, taking each as an operand, the end marker, a long option or
 * a bundle of short ones, and looks options up in the caller's rules, where the first match wins.
 * Each found option points into `rules`, so that array must outlive the result. The first error
 * ends the walk and drops what was read so far; on success `error` is left as it was.
 */
#include "platform/gnu_options.h"

#include <algorithm>

namespace platform {
namespace {

std::string NeedsValue(std::string_view written, const OptionRule& rule) {
  return "option '" + std::string(written) + "' needs " + std::string(rule.valueName);
}

}  // namespace

std::optional<ParsedCommandLine> ParseGnuOptions(std::span<const std::string> arguments,
                                                 std::span<const OptionRule> rules, std::string& error) {
  ParsedCommandLine parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Tested first, so that after "--" even a second "--" is an operand.
    if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
      parsed.operands.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      // In --machine=to7 the '=' is at 9, so the name is the 7 characters from 2; without '=',
      // npos takes the rest.
      const std::string_view name = argument.substr(2, equals == std::string_view::npos ? equals : equals - 2);
      const auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& s) {
        return !s.longName.empty() && s.longName == name;
      });
      const std::string written = "--" + std::string(name);
      if (rule == rules.end()) {
        error = "unknown option '" + std::string(equals == std::string_view::npos ? argument : written) + "'";
        return std::nullopt;
      }
      if (!rule->TakesValue()) {
        if (equals != std::string_view::npos) {
          error = "option '" + written + "' takes no value";
          return std::nullopt;
        }
        parsed.options.push_back({&*rule, {}});
      } else if (equals != std::string_view::npos) {
        // "--name=" gives an empty value, which is accepted.
        parsed.options.push_back({&*rule, std::string(argument.substr(equals + 1))});
      } else if (i + 1 < arguments.size()) {
        // The next word is the value even when it starts with '-'; advancing `i` keeps it from
        // being read again.
        parsed.options.push_back({&*rule, arguments[++i]});
      } else {
        error = NeedsValue(written, *rule);
        return std::nullopt;
      }
    } else {
      for (std::size_t k = 1; k < argument.size(); ++k) {
        const char letter = argument[k];
        const auto rule = std::find_if(rules.begin(), rules.end(),
                                       [&](const OptionRule& s) { return s.shortName != 0 && s.shortName == letter; });
        if (rule == rules.end()) {
          error = "unknown option '-" + std::string(1, letter) + "'";
          return std::nullopt;
        }
        if (!rule->TakesValue()) {
          parsed.options.push_back({&*rule, {}});
          continue;
        }
        // The rest of the word is the value, or else the next word.
        if (k + 1 < argument.size()) {
          parsed.options.push_back({&*rule, std::string(argument.substr(k + 1))});
        } else if (i + 1 < arguments.size()) {
          parsed.options.push_back({&*rule, arguments[++i]});
        } else {
          error = NeedsValue("-" + std::string(1, letter), *rule);
          return std::nullopt;
        }
        // The value used up the word: in -lmmo5, 'l' is found at 1, 'm' at 2, and "mo5" is no
        // bundle.
        break;
      }
    }
  }
  return parsed;
}

}  // namespace platform
