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
    std::optional<basic::Dialect> basic = std::nullopt;
  } cases[] = {
      {{}, Output::kText, std::nullopt, {}},
      {{"A.K7"}, Output::kText, std::nullopt, {"A.K7"}},
      {{"-l", "A.K7", "B.K7"}, Output::kList, std::nullopt, {"A.K7", "B.K7"}},
      {{"--list", "-m", "to7", "A.K7"}, Output::kList, tape::Family::kTo7, {"A.K7"}},
      {{"-lmmo5", "A.K7"}, Output::kList, tape::Family::kMo5, {"A.K7"}},
      {{"--machine=to7", "--raw", "A.K7"}, Output::kRaw, tape::Family::kTo7, {"A.K7"}},
      {{"--machine", "mo5", "A.K7"}, Output::kText, tape::Family::kMo5, {"A.K7"}},
      {{"-m", "To7", "A.K7"}, Output::kText, tape::Family::kTo7, {"A.K7"}},
      {{"--", "-l", "-"}, Output::kText, std::nullopt, {"-l", "-"}},
      {{"--basic=128", "-"}, Output::kText, std::nullopt, {"-"}, basic::Dialect::kTo7Basic128},
      {{"-mto7", "--basic", "1", "A.K7"}, Output::kText, tape::Family::kTo7, {"A.K7"}, basic::Dialect::kTo7},
      {{"-x", "A.K7"}, Output::kExtract, std::nullopt, {"A.K7"}},
      {{"-xfC", "out", "A.K7"}, Output::kExtract, std::nullopt, {"A.K7"}},
      {{"--directory=out", "--extract", "--force", "A.K7"}, Output::kExtract, std::nullopt, {"A.K7"}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto options = ParseOptions(c.arguments, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(c.output, options->output);
    EXPECT_EQ(c.machine, options->machine);
    EXPECT_EQ(c.images, options->images);
    EXPECT_EQ(c.basic, options->basic);
  }
}

TEST(ParseOptions, ExtractsWhereAndHowItIsTold) {
  std::string error;
  const auto options = ParseOptions(std::vector<std::string>{"-x", "-C", "out dir", "-f", "A.K7"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ("out dir", options->directory);
  EXPECT_TRUE(options->force);
  const auto plain = ParseOptions(std::vector<std::string>{"-x", "A.K7"}, error);
  ASSERT_TRUE(plain) << error;
  EXPECT_EQ("", plain->directory);
  EXPECT_FALSE(plain->force);
}

TEST(ParseOptions, SaysWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"-z", "A.K7"}, "unknown option '-z'"},
      {{"-x", "--list", "A.K7"}, "-x writes files, and --list writes to standard output: give one of them"},
      {{"--raw", "-x", "A.K7"}, "-x writes files, and --raw writes to standard output: give one of them"},
      {{"-f", "A.K7"}, "-f is for -x: it says how files are extracted"},
      {{"-l", "-C", "out", "A.K7"}, "-C is for -x: it says how files are extracted"},
      {{"-x", "-C", "", "A.K7"}, "option '-C' needs a folder, not an empty name"},
      {{"-x", "A.K7", "-C"}, "option '-C' needs a folder"},
      {{"--lists", "A.K7"}, "unknown option '--lists'"},
      {{"-m", "zx81", "A.K7"}, "unknown machine 'zx81' (mo5 or to7)"},
      {{"-m", "m05", "A.K7"}, "unknown machine 'm05' (mo5 or to7)"},
      {{"A.K7", "-m"}, "option '-m' needs a machine (mo5 or to7)"},
      {{"--raw=yes", "A.K7"}, "option '--raw' takes no value"},
      {{"--basic=2", "A.K7"}, "unknown BASIC '2' (1 or 128)"},
      {{"--basic", "A.K7"}, "unknown BASIC 'A.K7' (1 or 128)"},
      {{"-m", "mo5", "--basic=1", "A.K7"}, "--basic is for TO7 images: the MO5 has one BASIC"},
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
