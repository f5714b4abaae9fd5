#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineText, JoinsTheArgumentsAfterTheProgramName) {
  const char* none[] = {"prog"};
  const char* quotedPath[] = {"prog", "MES LISTES/JEU.TXT"};
  const char* twoWords[] = {"prog", "MES", "LISTES.TXT"};
  const char* blanks[] = {"prog", "", "a", ""};
  EXPECT_EQ("", platform::CommandLineText(1, none));
  EXPECT_EQ("MES LISTES/JEU.TXT", platform::CommandLineText(2, quotedPath));
  EXPECT_EQ("MES LISTES.TXT", platform::CommandLineText(3, twoWords));
  EXPECT_EQ(" a ", platform::CommandLineText(4, blanks));
}

TEST(WithoutDoubleQuotes, DropsOnlyDoubleQuotes) {
  EXPECT_EQ("C:\\MES LISTES\\JEU.TXT", platform::WithoutDoubleQuotes("\"C:\\MES LISTES\\JEU.TXT\""));
  EXPECT_EQ("C:\\MESLISTES\\JEU.TXT", platform::WithoutDoubleQuotes("C:\\MES\"LISTES\\JEU.TXT"));
  EXPECT_EQ("l'a `b\xC2\xAB", platform::WithoutDoubleQuotes("l'a \"`b\xC2\xAB\""));
  EXPECT_EQ("", platform::WithoutDoubleQuotes("\"\"\""));
}

}  // namespace
