/*
 * Checks how the text after the program name is obtained, by joining arguments or by cutting a
 * whole command line, and how double quotes are dropped from it.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineText, JoinsTheArgumentsAfterTheProgramName) {
  const char* none[] = {"prog"};
  const char* quotedPath[] = {"prog", "MES LISTES/JEU.TXT"};
  const char* twoWords[] = {"prog", "MES", "LISTES.TXT"};
  // Empty arguments still get their separating space, so "", "a", "" joins to a blank, the letter
  // and a blank.
  const char* blanks[] = {"prog", "", "a", ""};
  EXPECT_EQ("", platform::CommandLineText(1, none));
  EXPECT_EQ("MES LISTES/JEU.TXT", platform::CommandLineText(2, quotedPath));
  EXPECT_EQ("MES LISTES.TXT", platform::CommandLineText(3, twoWords));
  EXPECT_EQ(" a ", platform::CommandLineText(4, blanks));
}

// A quoted name ends at its closing quote even when no blank follows, while a quote inside an
// unquoted name is an ordinary character. A name whose quote never closes takes up the whole line
// and leaves nothing.
TEST(TextAfterProgramName, SkipsTheNameAndTheBlanksAfterIt) {
  struct Case {
    const char* commandLine;
    const char* expected;
  } cases[] = {
      {R"("C:\Program Files\k7\bandrel_mo5.exe" "C:\MES LISTES\JEU.TXT")", R"("C:\MES LISTES\JEU.TXT")"},
      {"bandrel_mo5.exe hello.txt", "hello.txt"},
      {"bandrel_mo5.exe \t  MES  LISTES.TXT  ", "MES  LISTES.TXT  "},  // inner and trailing blanks stay
      {R"("C:\k7\bandrel_mo5.exe"hello.txt)", "hello.txt"},
      {R"(C:\k7\bandrel"mo5.exe a)", "a"},                     // a quote inside an unquoted name
      {"bandrel_mo5.exe", ""},
      {R"("bandrel_mo5.exe")", ""},
      {R"("unclosed name.exe a)", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, platform::TextAfterProgramName(c.commandLine)) << c.commandLine;
}

TEST(WithoutDoubleQuotes, DropsOnlyDoubleQuotes) {
  EXPECT_EQ("C:\\MES LISTES\\JEU.TXT", platform::WithoutDoubleQuotes("\"C:\\MES LISTES\\JEU.TXT\""));
  EXPECT_EQ("C:\\MESLISTES\\JEU.TXT", platform::WithoutDoubleQuotes("C:\\MES\"LISTES\\JEU.TXT"));
  // The apostrophe, the backquote and the two bytes of a UTF-8 character must come through
  // untouched.
  EXPECT_EQ("l'a `b\xC2\xAB", platform::WithoutDoubleQuotes("l'a \"`b\xC2\xAB\""));
  EXPECT_EQ("", platform::WithoutDoubleQuotes("\"\"\""));
}

}  // namespace
