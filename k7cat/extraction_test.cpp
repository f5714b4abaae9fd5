#include "k7cat/extraction.h"

#include <gtest/gtest.h>

#include <string>

namespace k7cat {
namespace {

std::span<const std::uint8_t> Field(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Named(ExtractionNames& names, const std::string& name, const std::string& extension) {
  return names.Next(SafeFileName(Field(name), Field(extension)));
}

TEST(SafeFileName, KeepsWindowsDevicesOut) {
  struct Case {
    std::string name, extension, file;
  } cases[] = {
      {"COM\xB9", "", "COM\xC2\xB9_"},  // Windows reserves COM¹ as it does COM1
      {"LPT\xB3", "BAS", "LPT\xC2\xB3_.BAS"},
      {"COM\xB4", "", "COM\xC2\xB4"},
      {"AUX  ", "   ", "AUX_"},
      {"PRN", "", "PRN_"},
      {"CON1", "", "CON1"},
      {"PRN..X", "BAS", "PRN_..X.BAS"},  // Windows reads the name before the first dot
      {"NUL .A", "", "NUL_ .A"},
      {".CON", "", ".CON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtractionNames names;
    EXPECT_EQ(c.file, Named(names, c.name, c.extension));
  }
}

TEST(ExtractionNames, NumbersANameMetAgainWithoutCase) {
  ExtractionNames names;
  EXPECT_EQ("EVA.BAS", Named(names, "EVA", "BAS"));
  EXPECT_EQ("eva-2.bas", Named(names, "eva", "bas"));
  EXPECT_EQ("Eva-3.Bas", Named(names, "Eva", "Bas"));
  EXPECT_EQ("EVA", Named(names, "EVA", "")) << "another extension is another name";
  EXPECT_EQ("eva-2", Named(names, "eva", ""));
  // Windows-1252's letters beyond ASCII fold as Windows folds them: é É, œ Œ, ÿ Ÿ.
  EXPECT_EQ("\xC3\xA9t\xC3\xA9", Named(names, "\xE9t\xE9", ""));
  EXPECT_EQ("\xC3\x89T\xC3\x89-2", Named(names, "\xC9T\xC9", ""));
  EXPECT_EQ("\xC5\x93\xC3\xBF", Named(names, "\x9C\xFF", ""));
  EXPECT_EQ("\xC5\x92\xC5\xB8-2", Named(names, "\x8C\x9F", ""));
  // ÷ and × are no letters: no capital of one is the other.
  EXPECT_EQ("\xC3\xB7", Named(names, "\xF7", ""));
  EXPECT_EQ("\xC3\x97", Named(names, "\xD7", ""));
}

TEST(ExtractionNames, ANumberedNameTakenAlreadyTakesTheNextNumber) {
  ExtractionNames names;
  EXPECT_EQ("A-2.BIN", Named(names, "A-2", "BIN"));
  EXPECT_EQ("A.BIN", Named(names, "A", "BIN"));
  EXPECT_EQ("A-3.BIN", Named(names, "A", "BIN"));
  EXPECT_EQ("NONAME", Named(names, "        ", "   "));
  EXPECT_EQ("NONAME-2", Named(names, "", ""));
}

}  // namespace
}  // namespace k7cat
