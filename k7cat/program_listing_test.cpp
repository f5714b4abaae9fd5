#include "k7cat/program_listing.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace k7cat {
namespace {

// The text and the faults of a listing, in order.
struct Transcript final : ListingSink {
  std::string text;
  std::vector<std::string> faults;

  void ListingText(std::string_view listed) override { text.append(listed); }
  void ProgramFaultFound(const ProgramFault& fault) override { faults.push_back(fault.what); }
  void ProgramNote(const std::string& what) override { faults.push_back("note: " + what); }
};

// A sound unprotected program of `texts`, lines 1, 2, 3..., links from 0x2600 as the machine
// sets them.
std::vector<std::uint8_t> Program(const std::vector<std::string>& texts) {
  std::vector<std::uint8_t> bytes = {0xFF, 0x00, 0x00};
  std::uint16_t link = 0x2600;
  std::uint16_t number = 1;
  for (const std::string& text : texts) {
    link = static_cast<std::uint16_t>(link + 4 + text.size() + 1);
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(link >> 8), static_cast<std::uint8_t>(link),
                               static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)});
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0x00);
    ++number;
  }
  bytes.insert(bytes.end(), {0x00, 0x00});
  return bytes;
}

// A program of `texts` as BASIC 128 saves it, lines 10, 20, 30...: each link is its line's
// length; `wrongLength` adds one to the second line's. Enciphered when `protect`.
std::vector<std::uint8_t> Basic128Program(const std::vector<std::string>& texts, bool protect, bool wrongLength = false) {
  std::vector<std::uint8_t> bytes = {protect ? basic::kProtectedProgramMarker : basic::kPlainProgramMarker, 0x00, 0x00};
  std::uint16_t number = 10;
  for (const std::string& text : texts) {
    const std::size_t length = 4 + text.size() + 1 + (wrongLength && number == 20 ? 1 : 0);
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                               static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)});
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0x00);
    number = static_cast<std::uint16_t>(number + 10);
  }
  bytes.insert(bytes.end(), {0x00, 0x00});
  if (protect) basic::Encipher(std::span(bytes).subspan(basic::kProgramPrefixLength));
  return bytes;
}

TEST(ProgramListing, LinksThatAreLengthsAreBasic128sOnATo7TapeAndCheckedAsLengths) {
  // CIRCLE, then PRINT, which both BASICs have.
  const std::vector<std::string> texts = {"\xE7(100,100),50", "\xAB\"A\""};
  const std::string basic128 = "10 CIRCLE(100,100),50\n20 PRINT\"A\"\n";
  struct Case {
    const char* what;
    std::vector<std::uint8_t> program;
    basic::Dialect dialect;
    bool mayBeBasic128;
    basic::Dialect listedIn;
    std::string text;
    std::vector<std::string> faults;
  } cases[] = {
      {"TO7, tokenized", Basic128Program(texts, false), basic::Dialect::kTo7, true, basic::Dialect::kTo7Basic128,
       basic128, {}},
      {"TO7, protected", Basic128Program(texts, true), basic::Dialect::kTo7, true, basic::Dialect::kTo7Basic128,
       basic128, {}},
      {"TO7, a wrong length", Basic128Program(texts, false, true), basic::Dialect::kTo7, true,
       basic::Dialect::kTo7Basic128, basic128, {"link 0x000A, where the line's length gives 0x0009"}},
      {"TO7, BASIC 1.0 forced", Basic128Program(texts, false), basic::Dialect::kTo7, false, basic::Dialect::kTo7,
       "10 {E7}(100,100),50\n20 PRINT\"A\"\n",
       {"note: codes that are no keyword of the TO7's BASIC 1.0, written as they are: {E7}"}},
      {"MO5, in the MO5's table", Basic128Program(texts, true, true), basic::Dialect::kMo5, false,
       basic::Dialect::kMo5, "10 {E7}(100,100),50\n20 PRINT\"A\"\n",
       {"link 0x000A, where the line's length gives 0x0009",
        "note: codes that are no keyword of the MO5's BASIC 1.0, written as they are: {E7}"}},
      {"TO7, addresses and BASIC 1.0 codes", Program({"\xAB"}), basic::Dialect::kTo7, true, basic::Dialect::kTo7,
       "1 PRINT\n", {}},
      {"TO7, addresses and a BASIC 128 code", Program({"\xE7"}), basic::Dialect::kTo7, true,
       basic::Dialect::kTo7Basic128, "1 CIRCLE\n", {}},
  };
  ProgramListing listing("\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    listing.Begin(c.dialect, c.mayBeBasic128);
    listing.Take(c.program, 1);
    Transcript transcript;
    const ProgramSummary summary = listing.Finish(transcript, true);
    EXPECT_EQ(c.listedIn, summary.dialect);
    EXPECT_EQ(c.text, transcript.text);
    EXPECT_EQ(c.faults, transcript.faults);
    EXPECT_EQ(c.program[0] == basic::kProtectedProgramMarker, summary.isProtected);
  }
}

// The lister reads the bytes in windows of sixty-four and copies characters sixteen at a time: each
// piece that changes how the bytes after it are read is listed at every place across the first
// windows' edges, behind characters, and behind keywords, which are written without a look ahead.
TEST(ProgramListing, ListsEachPieceTheSameWhereverItFallsInTheLine) {
  struct Piece {
    const char* what;
    std::string stored;
    std::string listed;
  } pieces[] = {
      {"ELSE and its hidden colon", "A:\x8F", "AELSE"},
      {"' and its hidden colon, then a remark", "B:\x8D\x80\"\x16", "B'\x80\"\x16"},
      {"a colon before REM, shown", ":\x8C\x80:\x8F", ":REM\x80:\x8F"},
      {"a quoted string holding codes", "\"\x80\x8F:\x16\x42" "e\"\x80", "\"\x80\x8F:\xC3\xA9\"END"},
      {"a string left open", "\"\x81\x16", "\"\x81\x16"},
      {"an accented letter", "\x16\x42" "e\x16\x41" "a", "\xC3\xA9\xC3\xA0"},
      {"an accent without its letter", "\x16\x42:\x8F", "\x16" "BELSE"},
      {"a function, and a colon as a function's code", "\xFF\x80\xFF:\x8F", "SGN{FF 3A}ELSE"},
      {"a lone FF", "\xFF", "{FF}"},
      {"GO TO", "\x87\xBB" "10", "GOTO10"},
  };
  ProgramListing listing("\n");
  for (const Piece& piece : pieces) {
    for (const std::string& before : {std::string(1, 'X'), std::string("\x80")}) {
      SCOPED_TRACE(piece.what);
      std::vector<std::string> texts;
      std::string expected;
      for (std::size_t place = 0; place < 140; ++place) {
        std::string stored;
        std::string listed;
        for (std::size_t i = 0; i < place; ++i) {
          stored += before;
          listed += before == "X" ? "X" : "END";
        }
        texts.push_back(stored + piece.stored);
        expected += std::to_string(texts.size()) + ' ' + listed + piece.listed + '\n';
      }
      const std::vector<std::uint8_t> program = Program(texts);
      listing.Begin(basic::Dialect::kMo5, false);
      listing.Take(program, 1);
      Transcript transcript;
      listing.Finish(transcript, true);
      EXPECT_EQ(expected, transcript.text);
      const bool unknownCodes = piece.listed.find('{') != std::string::npos;
      EXPECT_EQ(unknownCodes ? 1u : 0u, transcript.faults.size());
    }
  }
}

}  // namespace
}  // namespace k7cat
