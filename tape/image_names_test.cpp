#include "tape/image_names.h"

#include <gtest/gtest.h>

namespace tape {
namespace {

TEST(StripExtension, DropsOnlyTheLastExtensionOfTheFileName) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"JEU.BAS.TXT", "JEU.BAS"}, {"JEU", "JEU"},           {".TXT", ""},
      {"", ""},                   {"C:\\MES.DOC\\JEU", "C:\\MES.DOC\\JEU"},
      {"listes.v2/jeu", "listes.v2/jeu"},                    {"a.b.", "a.b"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, StripExtension(c.name)) << c.name;
}

// Spaces are trimmed before the extension goes, so " jeu .bas" keeps the one before its dot. The
// accented row needs an ANSI code page with É at C9, such as Windows-1252.
TEST(ImageNamesOf, TheFileNameWithoutFoldersNorExtensionUpperCased) {
  struct Case {
    const char* path;
    const char* outputName;
    const char* cassetteName;
  } cases[] = {
      {"hello.txt", "HELLO_MO5.K7", "HELLO   "},
      {"listes.v2/ jeu .bas", "JEU _MO5.K7", "JEU     "},
      {"C:\\jeux\\Programme.bas", "PROGRAMME_MO5.K7", "PROGRAMM"},
      {"\xC3\xA9t\xC3\xA9.txt", "\xC3\x89T\xC3\x89_MO5.K7", "\xC9T\xC9     "},  // été
  };
  for (const Case& c : cases) {
    const ImageNames names = ImageNamesOf(c.path, "_MO5.K7");
    EXPECT_EQ(c.outputName, names.outputName) << c.path;
    EXPECT_EQ(c.cassetteName, std::string(names.cassetteName.begin(), names.cassetteName.end())) << c.path;
  }
}

TEST(CassetteNameOf, TheInputsNameOrTheOutputsForStandardInput) {
  struct Case {
    const char* input;
    const char* output;
    const char* cassetteName;
  } cases[] = {
      {"jeux/demo.s19", "", "DEMO    "},
      {"jeux/demo.s19", "autre.k7", "DEMO    "},
      {"-", "sortie/prog.k7", "PROG    "},
      {"-", "-", "        "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " -> " + c.output);
    const CassetteName name = CassetteNameOf(c.input, c.output);
    EXPECT_EQ(c.cassetteName, std::string(name.begin(), name.end()));
  }
}

}  // namespace
}  // namespace tape
