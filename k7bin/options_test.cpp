#include "k7bin/options.h"

#include <gtest/gtest.h>

namespace k7bin {
namespace {

TEST(ParseAddress, TakesDecimalAndEachHexFormUpTo0xFFFF) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"12288", 0x3000},
      {"0x3000", 0x3000},
      {"0X3000", 0x3000},
      {"&H3000", 0x3000},
      {"&h3a0f", 0x3A0F},
      {"$3000", 0x3000},
      {"$ffff", 0xFFFF},
      {"65535", 0xFFFF},
      {"0", 0},
      {"0x0", 0},
      {"65536", std::nullopt},
      {"0x10000", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"3000h", std::nullopt},
      {"-1", std::nullopt},
      {"12a", std::nullopt},
      {" 12", std::nullopt},
      {"0x00000000001", 1},
  };
  for (const auto& [text, address] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(address, ParseAddress(text));
  }
}

std::optional<Options> Parse(std::vector<std::string> arguments, std::string& error) {
  return ParseOptions(arguments, error);
}

TEST(ParseOptions, NameSetsTheNameAndItsExtension) {
  std::string error;
  const std::optional<Options> both = Parse({"--name=game.b", "code.s19"}, error);
  ASSERT_TRUE(both) << error;
  EXPECT_EQ((tape::CassetteName{'g', 'a', 'm', 'e', ' ', ' ', ' ', ' '}), both->name);
  EXPECT_EQ((Extension{'b', ' ', ' '}), both->extension);
  const std::optional<Options> name = Parse({"--name=ABCDEFGH", "code.s19"}, error);
  ASSERT_TRUE(name) << error;
  EXPECT_FALSE(name->extension);
  EXPECT_FALSE(Parse({"--name=ABCDEFGHI", "code.s19"}, error));
  EXPECT_EQ("the name 'ABCDEFGHI' has more than 8 characters", error);
  EXPECT_FALSE(Parse({"--name=A.BINS", "code.s19"}, error));
  EXPECT_EQ("the extension 'BINS' has more than 3 characters", error);
}

TEST(ParseOptions, UsageErrorsSayWhatIsWrong) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "no file named"},
      {{"-o", "x.k7", "a.s19"}, "-o needs -m: an image is for one machine"},
      {{"-m", "mo5", "-o", "x.k7", "a.s19", "b.s19"}, "-o takes one file"},
      {{"-m", "mo5", "-"}, "a file read from standard input needs -o and -m"},
      {{"-m", "zx81", "a.s19"}, "unknown machine 'zx81' (mo5 or to7)"},
      {{"--load=0x10000", "a.bin"},
       "--load: '0x10000' is no address (decimal, or hex as 0x3000, &H3000 or $3000; at most 0xFFFF)"},
      {{"--exec=soon", "a.bin"},
       "--exec: 'soon' is no address (decimal, or hex as 0x3000, &H3000 or $3000; at most 0xFFFF)"},
  };
  for (const auto& [arguments, message] : cases) {
    std::string error;
    EXPECT_FALSE(Parse(arguments, error));
    EXPECT_EQ(message, error);
  }
  std::string error;
  const std::optional<Options> options = Parse({"-fmto7", "--load", "$3000", "--exec=&H3002", "a.bin"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->force);
  EXPECT_EQ(&kTo7, options->machine);
  EXPECT_EQ(0x3000u, options->code.load);
  EXPECT_EQ(0x3002u, options->code.exec);
}

}  // namespace
}  // namespace k7bin
