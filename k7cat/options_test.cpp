#include "k7cat/options.h"

#include <gtest/gtest.h>

namespace k7cat {
namespace {

TEST(ParseOptions, TakesGnuFormsOfEachOption) {
  struct Case {
    std::vector<std::string> arguments;
    Output output;
    std::optional<tape::Family> machine;
    std::vector<std::string> images;
  } cases[] = {
      {{"A.K7"}, Output::kText, std::nullopt, {"A.K7"}},
      {{"-l", "A.K7", "B.K7"}, Output::kList, std::nullopt, {"A.K7", "B.K7"}},
      {{"--list", "-m", "to7", "A.K7"}, Output::kList, tape::Family::kTo7, {"A.K7"}},
      {{"-lmmo5", "A.K7"}, Output::kList, tape::Family::kMo5, {"A.K7"}},
      {{"--machine=to7", "--raw", "A.K7"}, Output::kRaw, tape::Family::kTo7, {"A.K7"}},
      {{"--machine", "mo5", "A.K7"}, Output::kText, tape::Family::kMo5, {"A.K7"}},
      {{"--", "-l", "-"}, Output::kText, std::nullopt, {"-l", "-"}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto options = ParseOptions(c.arguments, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(c.output, options->output);
    EXPECT_EQ(c.machine, options->machine);
    EXPECT_EQ(c.images, options->images);
  }
}

TEST(ParseOptions, SaysWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{}, "no image named"},
      {{"-x", "A.K7"}, "unknown option '-x'"},
      {{"--lists", "A.K7"}, "unknown option '--lists'"},
      {{"-m", "zx81", "A.K7"}, "unknown machine 'zx81' (mo5 or to7)"},
      {{"A.K7", "-m"}, "option '-m' needs a machine (mo5 or to7)"},
      {{"--raw=yes", "A.K7"}, "option '--raw' takes no value"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseOptions(c.arguments, error));
    EXPECT_EQ(c.error, error);
  }
  std::string error;
  EXPECT_TRUE(ParseOptions(std::vector<std::string>{"--help"}, error)) << "--help needs no image";
}

}  // namespace
}  // namespace k7cat
