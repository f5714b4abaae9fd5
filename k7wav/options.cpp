/*
 * Turns the command line into checked settings and derives an output name when none is given.
 * ParseOptions hands the arguments and the rule table to platform::ParseGnuOptions, then walks the
 * options found in order, converting values and stopping at the first bad one. Checks that weigh
 * options and inputs against each other wait until that walk is over, since they depend on the
 * whole line. OutputName works on the text of a name alone and touches no file.
 */
#include "k7wav/options.h"

#include <charconv>
#include <string_view>

#include "platform/gnu_options.h"

namespace k7wav {
namespace {

// Named constants, so that ParseOptions compares a found option with the same longName the parser
// was given.
constexpr platform::OptionRule kMachine{'m', "machine", "a machine (mo5 or to7)"};
constexpr platform::OptionRule kOutput{'o', "output", "a file name"};
constexpr platform::OptionRule kForce{'f', "force"};
constexpr platform::OptionRule kRate{0, "rate", "a sample rate in Hz"};
constexpr platform::OptionRule kBits{0, "bits", "a sample size (8 or 16)"};
constexpr platform::OptionRule kGap{0, "gap", "a gap in milliseconds"};
constexpr platform::OptionRule kChannel{0, "channel", "a channel (left or right)"};
constexpr platform::OptionRule kHelp{0, "help"};
constexpr platform::OptionRule kVersion{0, "version"};
// A rule added here also needs a branch in ParseOptions: a name that matches none there is passed
// over without an error.
constexpr platform::OptionRule kRules[] = {kMachine, kOutput, kForce, kRate, kBits, kGap, kChannel, kHelp, kVersion};

std::optional<sound::Channel> ChannelNamed(std::string_view name) {
  if (name == "left") return sound::Channel::kLeft;
  if (name == "right") return sound::Channel::kRight;
  return std::nullopt;
}

// The whole of `text` as a decimal number from `lowest` to `highest`.
std::optional<std::uint32_t> NumberIn(std::string_view text, std::uint32_t lowest, std::uint32_t highest) {
  std::uint32_t value = 0;
  // from_chars takes no leading blank or plus sign, and no minus for an unsigned type, so "-1"
  // fails instead of wrapping round. "44100Hz" yields 44100 but stops at the H, which the
  // comparison of `end` catches; empty text and numbers beyond 32 bits come back as errors.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

bool IsSeparator(char c) {
#ifdef _WIN32
  // The colon counts too, so that a drive without a backslash, as in "C:A.K7", is cut off like a
  // folder.
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

}  // namespace

std::optional<Options> ParseOptions(std::span<const std::string> arguments, std::string& error) {
  const std::optional<platform::ParsedCommandLine> parsed = platform::ParseGnuOptions(arguments, kRules, error);
  if (!parsed) return std::nullopt;
  Options options;
  // Returns nullopt so that each check can set the message and leave in one statement.
  const auto refuse = [&](std::string why) {
    error = std::move(why);
    return std::nullopt;
  };
  // Each branch overwrites its field, so of an option found twice the later value stands.
  for (const platform::FoundOption& found : parsed->options) {
    const std::string_view name = found.rule->longName;
    const std::string& value = found.value;
    if (name == kMachine.longName) {
      options.machine = tape::FamilyNamed(value);
      if (!options.machine) return refuse("unknown machine '" + value + "' (mo5 or to7)");
    } else if (name == kOutput.longName) {
      if (value.empty()) return refuse("option '-o' needs a file name");
      options.output = value;
    } else if (name == kForce.longName) {
      options.force = true;
    } else if (name == kRate.longName) {
      const auto rate = NumberIn(value, sound::kLowestSampleRate, sound::kHighestSampleRate);
      if (!rate) return refuse("sample rate '" + value + "' is not a number of Hz from 8000 to 192000");
      options.format.sampleRate = *rate;
    } else if (name == kBits.longName) {
      if (value != "8" && value != "16") return refuse("sample size '" + value + "' is neither 8 nor 16 bits");
      options.format.bitsPerSample = value == "8" ? 8 : 16;
    } else if (name == kGap.longName) {
      const auto gap = NumberIn(value, 0, sound::kLongestGapMilliseconds);
      if (!gap) return refuse("gap '" + value + "' is not a number of milliseconds from 0 to 10000");
      options.gapMilliseconds = *gap;
    } else if (name == kChannel.longName) {
      options.channel = ChannelNamed(value);
      if (!options.channel) return refuse("unknown channel '" + value + "' (left or right)");
    } else if (name == kHelp.longName) {
      options.help = true;
    } else if (name == kVersion.longName) {
      options.version = true;
    }
  }
  options.inputs = parsed->operands;
  // Before the checks on inputs, so that --help needs no file; a bad value elsewhere on the line
  // has already been refused.
  if (options.help || options.version) return options;
  if (options.inputs.empty()) return refuse("no file named");
  if (options.output && options.inputs.size() > 1) return refuse("-o names the output of a single input");
  for (const std::string& input : options.inputs) {
    // Standard input has no name from which OutputName could build one.
    if (input == "-" && !options.output) return refuse("standard input needs -o to name the output");
  }
  return options;
}

std::string OutputName(const std::string& input, std::string_view extension) {
  std::size_t nameStart = input.size();
  while (nameStart > 0 && !IsSeparator(input[nameStart - 1])) --nameStart;
  std::string name = input.substr(nameStart);
  // A leading dot starts a hidden name, not an extension.
  const std::size_t dot = name.rfind('.');
  // "Jeu.Final.k7" has its last dot at 9 and becomes "Jeu.Final"; ".hidden" has it at 0 and stays
  // whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name + std::string(extension);
}

}  // namespace k7wav
