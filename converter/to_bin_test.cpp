/*
 * Checks path handling against real files, since a path that names nothing comes back empty. Each
 * test therefore creates its files before asking for a long form, and keeps the scratch directory
 * alive until it ends.
 */
#include "converter/to_bin.h"

#include <gtest/gtest.h>

#include "platform/testing/scratch_directory.h"

namespace {

TEST(LongPathName, HoldsAtMost254Characters) {
  ScratchDirectory scratch;
  const std::string name254(254, 'a');
  const std::string name255(255, 'b');
  const std::string accented254 = std::string(253, 'c') + "\xC3\xA9";  // 254 characters in 255 bytes
  // The 255-character file must exist too, so that its empty result comes from the length limit
  // and not from a missing file.
  for (const auto& name : {name254, name255, accented254}) ScratchDirectory::Write(name, "10 A\r\n");

  EXPECT_EQ(name254, ToBin::LongPathName(name254));
  EXPECT_EQ("", ToBin::LongPathName(name255));
  EXPECT_EQ(accented254, ToBin::LongPathName(accented254)) << "characters are counted, not bytes";
}

TEST(LongPathName, NamesOnlyWhatExists) {
  ScratchDirectory scratch;
  ScratchDirectory::Write("sub/jeu.txt", "x");
  EXPECT_EQ("sub/jeu.txt", ToBin::LongPathName("sub/jeu.txt"));
  EXPECT_EQ("sub", ToBin::LongPathName("sub")) << "a folder has a long form too";
  EXPECT_EQ("", ToBin::LongPathName("sub/none.txt"));
  EXPECT_EQ("", ToBin::LongPathName(""));
}

TEST(GetArgumentPath, DropsEveryQuoteAndKeepsSpaces) {
  ScratchDirectory scratch;
  ScratchDirectory::Write("MES LISTES/JEU.TXT", "x");
  // With both folders present, each result shows which path was looked up: a quote inside the name
  // disappears without leaving a space.
  ScratchDirectory::Write("MESLISTES/JEU.TXT", "x");
  EXPECT_EQ("MES LISTES/JEU.TXT", ToBin::GetArgumentPath("\"MES LISTES/JEU.TXT\""));
  EXPECT_EQ("MESLISTES/JEU.TXT", ToBin::GetArgumentPath("MES\"LISTES/JEU.TXT"));
  EXPECT_EQ("", ToBin::GetArgumentPath("MES LISTES/NONE.TXT"));
  EXPECT_EQ("", ToBin::GetArgumentPath("/?"));
  EXPECT_EQ("", ToBin::GetArgumentPath(""));
}

TEST(FileNamePart, TakesTheTrimmedTextAfterTheLastSeparator) {
  ScratchDirectory scratch;
  // The dot in the folder and the spaces around the name show that the cut falls at the separator
  // and that trimming comes after it.
  ScratchDirectory::Write("dir.v2/ jeu.bas ", "x");
  ScratchDirectory::Write(" alone ", "x");

  std::string path = "dir.v2/ jeu.bas ";
  EXPECT_EQ("jeu.bas", ToBin::FileNamePart(path));
  EXPECT_EQ("dir.v2/ jeu.bas ", path);

  path = " alone ";
  EXPECT_EQ(" alone ", ToBin::FileNamePart(path)) << "without a separator the text comes back untrimmed";

  path = "dir.v2/missing";
  EXPECT_EQ("", ToBin::FileNamePart(path));
  EXPECT_EQ("", path) << "the caller's variable takes the (empty) long form";
}

}  // namespace
