#include "k7disk/options.h"

#include <gtest/gtest.h>

namespace k7disk {
namespace {

std::optional<Options> Parse(std::vector<std::string> arguments, std::string& error) {
  return ParseOptions(arguments, error);
}

TEST(ParseOptions, ReadsEachOption) {
  std::string error;
  const std::optional<Options> options =
      Parse({"--name=JEU.DES", "--face", "1", "--system=dos.fd", "--autorun=JEU", "game.fd", "-"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->disk, "game.fd");
  EXPECT_EQ(options->files, (std::vector<std::string>{"-"}));
  EXPECT_EQ(options->name->name, "JEU");
  EXPECT_EQ(options->name->extension, "DES");
  EXPECT_EQ(options->face, 1);
  EXPECT_EQ(options->system, "dos.fd");
  EXPECT_EQ(options->autorun->name, "JEU");
  EXPECT_FALSE(options->autorun->extension);
  EXPECT_TRUE(options->Changes());

  const std::optional<Options> blank = Parse({"-nf", "--tracks=80", "--faces=2", "new.fd"}, error);
  ASSERT_TRUE(blank) << error;
  EXPECT_TRUE(blank->blank && blank->force);
  EXPECT_EQ(blank->tracks, 80);
  EXPECT_EQ(blank->faces, 2);
  EXPECT_FALSE(blank->Changes());

  const std::optional<Options> files = Parse({"game.fd", "a.bas", "--", "-b.bas"}, error);
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->files, (std::vector<std::string>{"a.bas", "-b.bas"}));

  const std::optional<Options> deletion = Parse({"-d", "game.fd", "*.BAS", "A?"}, error);
  ASSERT_TRUE(deletion) << error;
  EXPECT_EQ(deletion->files, (std::vector<std::string>{"*.BAS", "A?"}));
  EXPECT_TRUE(deletion->Changes());
}

TEST(ParseOptions, RefusesWhatCannotBeDone) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "no disk named"},
      {{"-"}, "DISK is a file, not standard input: k7disk writes it in place"},
      {{"-d", "game.fd"}, "-d needs the names of the files to delete"},
      {{"-d", "-n", "game.fd", "A"}, "-d and -n: a blank disk holds nothing to delete"},
      {{"-n", "-o", "x.fd", "game.fd"}, "-n and -o: -n makes DISK itself blank, and -o leaves DISK as it is"},
      {{"-f", "game.fd", "a.bas"}, "-f goes with -n: it lets -n replace an existing disk"},
      {{"-n", "--faces=2", "game.fd"}, "--faces=2 needs --tracks=80"},
      {{"--name=A", "game.fd", "a.bas", "b.bas"}, "--name names the file of one FILE"},
      {{"--name=A", "game.fd"}, "--name names the file of one FILE"},
      {{"game.fd", "-", "-"}, "standard input ('-') can be read once"},
      {{"--tracks=35", "game.fd"}, "--tracks=35: a disk has 40 or 80 tracks"},
      {{"--face=2", "game.fd"}, "--face=2: a disk has faces 0 and 1"},
      {{"--faces=3", "game.fd"}, "--faces=3: a disk has 1 or 2 faces"},
      {{"--name=TOOLONGNAME", "game.fd", "a"},
       "--name=TOOLONGNAME: the name 'TOOLONGNAME' has 11 characters, over the 8 of a name on the disk"},
      {{"--autorun=A.B.C", "game.fd"}, "--autorun=A.B.C: the extension 'B.C' holds '.', which no name on the disk can"},
      {{"--autorun=MY GAME", "game.fd"}, "--autorun=MY GAME: the name 'MY GAME' holds a space, which no name on the disk can"},
      {{"-x", "game.fd"}, "unknown option '-x'"},
  };
  for (const auto& [arguments, expected] : cases) {
    std::string error;
    EXPECT_FALSE(Parse(arguments, error));
    EXPECT_EQ(error, expected);
  }
}

}  // namespace
}  // namespace k7disk
