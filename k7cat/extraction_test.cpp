#include "k7cat/extraction.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

// Windows-1252's letters fold in these pairs, and no other two characters fold together: each small
// letter comes again after its capital, and every other character is a name of its own.
TEST(ExtractionNames, FoldsTheLettersOfWindows1252InPairs) {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs = {{0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
  for (int small = 'a'; small <= 'z'; ++small) pairs.emplace_back(small, small - 0x20);
  for (int small = 0xE0; small <= 0xFE; ++small) {
    if (small != 0xF7) pairs.emplace_back(small, small - 0x20);  // ÷ is no letter
  }
  std::vector<bool> isSmall(256);
  for (const auto& [small, capital] : pairs) {
    SCOPED_TRACE(static_cast<int>(small));
    isSmall[small] = true;
    const std::string smallName(1, static_cast<char>(small));
    ExtractionNames alone;
    ExtractionNames names;
    Named(names, std::string(1, static_cast<char>(capital)), "");
    EXPECT_EQ(Named(alone, smallName, "") + "-2", Named(names, smallName, ""));
  }
  ExtractionNames names;
  for (int byte = 0x21; byte <= 0xFF; ++byte) {
    const std::string name(1, static_cast<char>(byte));
    // Bytes a name does not hold as they are become '_', which would come again.
    if (isSmall[byte] || byte == '.' || byte == '_' || SafeFileName(Field(name), {}).stem != name) continue;
    SCOPED_TRACE(byte);
    EXPECT_EQ(std::string::npos, Named(names, name, "").find("-2"));
  }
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
