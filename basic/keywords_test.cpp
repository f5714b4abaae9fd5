#include "basic/keywords.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace basic {
namespace {

TEST(Keywords, EachDialectHasItsOwnCodes) {
  struct Case {
    Dialect dialect;
    bool function;
    std::uint8_t code;
    std::string_view name;  // empty: unused
  } cases[] = {
      {Dialect::kMo5, false, 0x80, "END"},      {Dialect::kMo5, false, 0x86, ""},
      {Dialect::kMo5, false, 0x97, "TUNE"},     {Dialect::kMo5, false, 0xAF, "DOS"},
      {Dialect::kMo5, false, 0xB0, ""},         {Dialect::kMo5, false, 0xBA, "TAB("},
      {Dialect::kMo5, false, 0xD5, "<"},        {Dialect::kMo5, false, 0xD6, ""},
      {Dialect::kMo5, true, 0x80, "SGN"},       {Dialect::kMo5, true, 0x92, ""},
      {Dialect::kMo5, true, 0xA6, "PTRIG"},     {Dialect::kMo5, true, 0xA7, ""},
      {Dialect::kTo7, false, 0x86, "LET"},      {Dialect::kTo7, false, 0x95, "DEFDBL"},
      {Dialect::kTo7, false, 0x97, "WAIT"},     {Dialect::kTo7, false, 0xA7, "UNMASK"},
      {Dialect::kTo7, false, 0xAF, "WHILE"},    {Dialect::kTo7, false, 0xB0, "WEND"},
      {Dialect::kTo7, false, 0xAB, "PRINT"},    {Dialect::kTo7, false, 0xD6, ""},
      {Dialect::kTo7, true, 0x92, "CSNG"},      {Dialect::kTo7, true, 0x96, "OCT$"},
      {Dialect::kTo7, true, 0xA7, ""},          {Dialect::kTo7Basic128, false, 0xAF, "INTERVAL"},
      {Dialect::kTo7Basic128, false, 0xB0, "KEY"}, {Dialect::kTo7Basic128, false, 0x86, "LET"},
      {Dialect::kTo7Basic128, false, 0xF8, "TURTLE"}, {Dialect::kTo7Basic128, false, 0xF9, ""},
      {Dialect::kTo7Basic128, true, 0xB4, "MIN("}, {Dialect::kTo7Basic128, true, 0xC0, "TRACE"},
      {Dialect::kTo7Basic128, true, 0xC1, ""},  {Dialect::kTo7Basic128, true, 0x93, "CDBL"},
  };
  for (const Case& c : cases) {
    const KeywordTable& table = KeywordsOf(c.dialect);
    EXPECT_EQ(c.name, c.function ? table.Function(c.code) : table.Statement(c.code))
        << static_cast<int>(c.dialect) << (c.function ? " FF " : " ") << std::hex << int{c.code};
  }
  EXPECT_EQ("", KeywordsOf(Dialect::kMo5).Statement(0x41)) << "a character, not a keyword";
}

TEST(Keywords, NoDialectNamesTwoCodesAlike) {
  for (const Dialect dialect : {Dialect::kMo5, Dialect::kTo7, Dialect::kTo7Basic128}) {
    const KeywordTable& table = KeywordsOf(dialect);
    std::set<std::string_view> seen;
    std::size_t count = 0;
    for (const auto* names : {&table.statements, &table.functions}) {
      for (const std::string_view name : *names) {
        if (name.empty()) continue;
        ++count;
        EXPECT_TRUE(seen.insert(name).second) << name;
      }
    }
    // 0x80-0xD5 less four unused codes on the MO5, and its functions 0x80-0xA6 less three; BASIC 128 adds
    // 0xD6-0xF8 and the functions 0xA7-0xC0.
    const std::size_t expected[] = {82 + 36, 86 + 39, 86 + 35 + 39 + 26};
    EXPECT_EQ(expected[static_cast<int>(dialect)], count);
  }
}

}  // namespace
}  // namespace basic
