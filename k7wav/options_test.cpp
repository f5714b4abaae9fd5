/*
 * Checks option parsing and output naming through their public functions, with argument lists
 * built in memory, so that no file needs to exist.
 */
#include "k7wav/options.h"

#include <gtest/gtest.h>

namespace k7wav {
namespace {

TEST(ParseOptions, ReadsTheSoundOptions) {
  std::string error;
  // Mixes the spellings on purpose: a value after an equals sign or as the next argument, and
  // "-fo", where f takes no value and o takes "OUT.wav".
  const std::vector<std::string> arguments = {"--rate=8000", "--bits", "8", "--gap=0", "-fo", "OUT.wav",
                                              "--channel=right", "-m", "mo5", "A.K7"};
  const auto options = ParseOptions(arguments, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(8000u, options->format.sampleRate);
  EXPECT_EQ(8, options->format.bitsPerSample);
  EXPECT_EQ(0u, options->gapMilliseconds);
  EXPECT_TRUE(options->force);
  EXPECT_EQ("OUT.wav", options->output);
  EXPECT_EQ(sound::Channel::kRight, options->channel);
  EXPECT_EQ(tape::Family::kMo5, options->machine);
  EXPECT_EQ(std::vector<std::string>{"A.K7"}, options->inputs);

  // The lone "-" is an input and the one after -o is the output, so standard input is accepted
  // here; the fields not named keep their defaults.
  const auto defaults = ParseOptions(std::vector<std::string>{"-"  , "-o", "-"}, error);
  ASSERT_TRUE(defaults) << error;
  EXPECT_EQ(44100u, defaults->format.sampleRate);
  EXPECT_EQ(16, defaults->format.bitsPerSample);
  EXPECT_EQ(1000u, defaults->gapMilliseconds);
  EXPECT_FALSE(defaults->force);
}

TEST(ParseOptions, RefusesValuesOutOfRangeAndOutputsThatCannotBeNamed) {
  // The numbers lie one step outside their ranges, as 7999 and 192001 do for the rate. The last
  // cases break the rules on inputs: two for one -o, standard input without -o, and none at all.
  const std::vector<std::vector<std::string>> cases = {
      {"--rate=7999", "A.K7"}, {"--rate=192001", "A.K7"}, {"--rate=44100Hz", "A.K7"}, {"--rate=-1", "A.K7"},
      {"--bits=24", "A.K7"},   {"--gap=10001", "A.K7"},   {"--gap=", "A.K7"},        {"--channel=both", "A.K7"},
      {"-m", "mo6", "A.K7"},   {"-o", "X", "A.K7", "B.K7"}, {"-"},                   {},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    std::string error;
    EXPECT_FALSE(ParseOptions(arguments, error));
    // A refusal must also explain itself, whichever check made it.
    EXPECT_FALSE(error.empty());
  }
}

TEST(OutputName, KeepsTheStemAndItsCase) {
  // "dir.d/plain" guards the order of the steps: the folder goes first, or its dot would be taken
  // for the start of an extension.
  const std::pair<std::string, std::string> cases[] = {
      {"Hello.K7", "Hello.wav"},     {"dir/sub/Jeu.Final.k7", "Jeu.Final.wav"},
      {"NOEXT", "NOEXT.wav"},        {".hidden", ".hidden.wav"},
      {"dir.d/plain", "plain.wav"},
#ifdef _WIN32
      {"C:\\Jeux\\Lune.K7", "Lune.wav"},
#endif
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(expected, OutputName(input, ".wav")) << input;
}

}  // namespace
}  // namespace k7wav
