#pragma once

// The command line of the console programs, read the GNU way: short options alone or bundled (-l,
// -lmmo5, -m mo5), long ones with or without '=' (--machine=to7, --machine to7), "--" ending the
// options, "-" an operand (standard input), and anything else an operand.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// One option a program takes.
struct OptionRule {
  char shortName;             // 0 when it has only a long name
  std::string_view longName;  // empty when it has only a short name
  /// What its value is, for the message when it is missing ("a machine (mo5 or to7)"); empty for an
  /// option that takes no value.
  std::string_view valueName = {};

  bool TakesValue() const { return !valueName.empty(); }
};

/// One option as found on the command line, in the order given.
struct FoundOption {
  const OptionRule* rule;
  std::string value;  // empty for an option that takes none
};

struct ParsedCommandLine {
  std::vector<FoundOption> options;
  std::vector<std::string> operands;
};

/// Reads `arguments` (without the program name) against `rules`. On a usage error returns nothing
/// and says what is wrong in `error`: "unknown option '-x'", "option '--raw' takes no value",
/// "option '-m' needs a machine (mo5 or to7)".
std::optional<ParsedCommandLine> ParseGnuOptions(std::span<const std::string> arguments,
                                                 std::span<const OptionRule> rules, std::string& error);

}  // namespace platform
