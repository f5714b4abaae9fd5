#include "k7tok/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/listing.h"
#include "tape/tape_walk.h"

namespace k7tok {
namespace {

using basic::ListingMessage;
using basic::ProgramListing;
using basic::ReadListing;
using Bytes = std::vector<std::uint8_t>;

// Bytes written as text with {hex bytes} among it: "{AB}\"HI\"" is AB 22 48 49 22.
Bytes B(std::string_view text) {
  // A '{' opens a hex group wherever it stands, so a literal brace has to be given by its code.
  Bytes bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '{') {
      bytes.push_back(static_cast<std::uint8_t>(text[at]));
      continue;
    }
    const std::size_t close = text.find('}', at);
    std::string hex(text.substr(at + 1, close - at - 1));
    // The step of 3 covers two digits and the space after them: "16 42" gives 0x16 at h = 0 and
    // 0x42 at h = 3.
    for (std::size_t h = 0; h < hex.size(); h += 3) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(h, 2), nullptr, 16)));
    // Leaves `at` on the '}', which the loop's own ++at then passes.
    at = close;
  }
  return bytes;
}

// The stored text of the only line of `listing`: between its number and its closing 00.
Bytes StoredText(const std::string& listing, const Machine& machine) {
  const ProgramListing program = ReadListing(listing);
  EXPECT_FALSE(program.refused);
  // ASSERT_ macros need a function that returns void, so a wrong line count is reported by hand
  // and ends the helper before it indexes into the stored bytes.
  if (program.lines.size() != 1) {
    ADD_FAILURE() << program.lines.size() << " lines";
    return {};
  }
  const std::optional<Bytes> stored = StoredProgram(program.lines, machine);
  // FF, length, link, number ... 00, then 00 00.
  return Bytes(stored->begin() + 7, stored->end() - 3);
}

// Two cases show how names and keywords compete. In TOTAL, TO matches at the first letter and
// gives BB, then T begins a name that takes A and L with it. In XTOTAL, X begins no keyword, so it
// opens a name and the TO inside is never looked up. A space, '=' or '$' closes the name, and
// keywords are matched again from there.
TEST(Tokenizer, EachRuleOnBothMachines) {
  struct Case {
    const char* listing;
    const char* mo5;
    const char* to7;  // nullptr: as on the MO5
  } cases[] = {
      {"10 PRINT\"HELLO\"", "{AB}\"HELLO\"", nullptr},
      {"10 print \"Hello\":goto 10", "{AB} \"Hello\":{87}{BB} 10", nullptr},  // lower case; GO TO
      {"10 GOSUB20", "{87}{BC}20", nullptr},
      {"10 TOTAL=1", "{BB}TAL{D4}1", nullptr},                           // a keyword inside a word
      {"10 XTOTAL=1", "XTOTAL{D4}1", nullptr},                           // ... but not inside a name
      {"10 IFAORB THEN 20", "{89}AORB {C4} 20", nullptr},
      {"10 IFA1THEN20", "{89}A1THEN20", nullptr},
      {"10 IFA=BTHENPRINT", "{89}A{D4}BTHENPRINT", nullptr},
      {"10 IFA$THEN1", "{89}A${C4}1", nullptr},                          // '$', '%', ')' end a name
      {"10 IFA%THEN1", "{89}A%{C4}1", nullptr},
      {"10 IF(A)THEN1", "{89}(A){C4}1", nullptr},
      {"10 FORX=1TO2STEP3:NEXT", "{81}X{D4}1{BB}2{C6}3:{82}", nullptr},  // a number is no name
      {"10 A=INT(X)+LEN(B$)*2", "A{D4}{FF 81}(X){C7}{FF 8B}(B$){C9}2", nullptr},
      {"10 INPUT A:SCREEN 1", "{FF A1} A:{FF A4} 1", nullptr},           // stored as functions
      {"10 ?A;", "{AB}A;", nullptr},
      {"10 IF A THEN 1 ELSE 2", "{89} A {C4} 1 :{8F} 2", nullptr},
      {"10 A=1'print \"x", "A{D4}1:{8D}print \"x", nullptr},             // the rest is literal
      {"10 REM goto \"", "{8C} goto \"", nullptr},
      {"10 DATA a,\"b:c\",d:print", "{83} a,\"b:c\",d:print", "{83} a,\"b:c\",d:{AB}"},
      {"10 PRINT\"open", "{AB}\"open", nullptr},                        // a quote left open
      {"10   PRINT  ", "  {AB}  ", nullptr},                             // one space dropped, the rest kept
      {"10PRINT", "{AB}", nullptr},
      {" 10 END", "{80}", nullptr},
      {"10 PR\tINT\x01\"a\x02" "b\"", "{AB}\"ab\"", nullptr},            // control bytes dropped
      {"10 LET A=1", "LET A{D4}1", "{86} A{D4}1"},                       // each machine's own table
      {"10 WHILE A:WEND", "WHILE A:WEND", "{AF} A:{B0}"},
      {"10 TUNE:X=OCT$(8)", "{97}:X{D4}OCT$(8)", "TUNE:X{D4}{FF 96}(8)"},
      {"10 CIRCLE", "CIRCLE", nullptr},                                  // BASIC 128 only: letters
      // Accented letters, in UTF-8: in quotes and after REM as typed, elsewhere the MO5 keeps the
      // letter alone and the TO7 the whole sequence, upper-cased.
      {"10 PRINT\"\xC3\xA9t\xC3\xA9\"", "{AB}\"{16 42}et{16 42}e\"", nullptr},
      {"10 REM \xC3\xA0 \xC3\xA7" "a", "{8C} {16 41}a {16 4B}ca", nullptr},
      {"10 \xC3\xA9=1", "E{D4}1", "{16 42}E{D4}1"},
      {"10 ?\"\xC3\x89\xC3\xB4\xC3\xAF\"", "{AB}\"{16 42}E{16 43}o{16 48}i\"", nullptr},
      {"10 ?\"e\xCC\x81\"", "{AB}\"{16 42}e\"", nullptr},                   // a combining accent
      {"10 DATA \xC3\xA9,\"\xC3\xA9\"", "{83} e,\"{16 42}e\"", "{83} {16 42}e,\"{16 42}e\""},
      {"10 ?\"\xE9\xE8\"", "{AB}\"{16 42}e{16 41}e\"", nullptr},          // in Windows-1252
      {"10 ?\"\xC3\xB1\xE2\x82\xAC\"", "{AB}\"??\"", nullptr},            // not the machine's: '?'
      {"10 ?\"\x80\"", "{AB}\"?\"", nullptr},                              // Windows-1252's euro
  };
  for (const Case& c : cases) {
    // Names the listing in a failure message, as all the cases share the same two EXPECT lines.
    SCOPED_TRACE(c.listing);
    EXPECT_EQ(B(c.mo5), StoredText(c.listing, kMo5));
    EXPECT_EQ(B(c.to7 != nullptr ? c.to7 : c.mo5), StoredText(c.listing, kTo7));
  }
}

// Also guards the order of the tables. The tokenizer takes the first keyword that matches, so an
// entry that begins with the whole of an earlier one would come out as the earlier code and fail
// here.
TEST(Tokenizer, EveryKeywordAloneIsItsCode) {
  for (const Machine* machine : {&kMo5, &kTo7}) {
    const basic::KeywordTable& table = basic::KeywordsOf(machine->dialect);
    for (const bool function : {false, true}) {
      // The 128 places of each list stand for the codes 80 to FF.
      for (std::size_t index = 0; index < 128; ++index) {
        const std::string_view name = function ? table.functions[index] : table.statements[index];
        // An empty name marks a code without a keyword in this list, and the tokenizer's index
        // passes over it too.
        if (name.empty()) continue;
        SCOPED_TRACE(std::string(machine->name) + " " + std::string(name));
        const auto code = static_cast<std::uint8_t>(0x80 + index);
        Bytes expected;
        if (function) expected.push_back(0xFF);
        // 8D is the apostrophe and 8F is ELSE, the two statements that are stored with a ':' in
        // front.
        if (!function && (code == 0x8D || code == 0x8F)) expected.push_back(':');
        expected.push_back(code);
        EXPECT_EQ(expected, StoredText("10 " + std::string(name), *machine));
      }
    }
  }
}

TEST(Tokenizer, NonAsciiCharactersAreWarnedOfOnce) {
  const ProgramListing program = ReadListing("10 ?\"\xC3\xA9\"\n20 ?\"\xC3\xB1\"\n30 ?\"\xE2\x82\xAC\xCC\x81\"\n");
  EXPECT_FALSE(program.refused);
  std::vector<std::string> messages;
  for (const ListingMessage& m : program.messages) messages.push_back(std::to_string(m.line) + ": " + m.what);
  EXPECT_EQ((std::vector<std::string>{
                "2: '\xC3\xB1' (U+00F1) is no character of the machine's: stored as '?'",
                "3: '\xE2\x82\xAC' (U+20AC) is no character of the machine's: stored as '?'",
                "3: (U+0301) is no character of the machine's: stored as '?'",
            }),
            messages);
}

// The listing also mixes CR LF, LF and a lone CR as line ends and holds an empty line, and none of
// this may show in the result.
TEST(StoredProgram, LinesSortedLinkedAndEnded) {
  // Line 20 comes first in the file; 30 is deleted by a number alone; 40 is deleted, then given again;
  // the later of two lines 50 wins.
  const std::string listing = "20 END\r\n10 PRINT\r\n30 STOP\n30\r40\r\n40 RUN\n50 NEW\r\n\r\n50 CLS";
  const ProgramListing program = ReadListing(listing);
  // Deleting a line or giving it again is ordinary use and draws no message.
  ASSERT_TRUE(program.messages.empty());
  // Each line: link, number, text, 00; each link the address of the next line's link field.
  EXPECT_EQ(B("{FF}{00 1A}"
              "{25 AA}{00 0A}{AB}{00}"
              "{25 B0}{00 14}{80}{00}"
              "{25 B6}{00 28}{88}{00}"
              "{25 BC}{00 32}{9D}{00}"
              "{00 00}"),
            StoredProgram(program.lines, kMo5));
  // Only the links differ from the MO5's, as the first link field stands at 65F5.
  EXPECT_EQ(B("{FF}{00 1A}"
              "{65 FB}{00 0A}{AB}{00}"
              "{66 01}{00 14}{80}{00}"
              "{66 07}{00 28}{88}{00}"
              "{66 0D}{00 32}{9D}{00}"
              "{00 00}"),
            StoredProgram(program.lines, kTo7));
}

TEST(ReadListing, RefusesWhatTheMachineCannotTake) {
  // The number and its space count towards the 255. This line is just accepted: in the case that
  // uses it twice, only the copy with one more letter is at fault.
  const std::string longest = "10 " + std::string(252, 'A');  // 255 bytes
  struct Case {
    std::string listing;
    std::vector<std::string> faults;
  } cases[] = {
      {"PRINT\r\n", {"1: has no line number"}},
      {"10 A\r\n\r\n\n\t\r  \n\xC3\xA9\r\n", {"6: has no line number"}},  // CR LF, LF and CR each end a line
      {"63999 END\r\n64000 END\r\n", {"2: line number 64000 is above 63999 (the machine stops loading there)"}},
      {"99999999999 A", {"1: line number 99999999999 is above 63999 (the machine stops loading there)"}},
      {longest + "\n" + longest + "B\n", {"2: holds 256 bytes as the machine reads it, over the 255 of a line"}},
      {"10 " + std::string(250, 'A') + "\xC3\xA9\n", {"1: holds 256 bytes as the machine reads it, over the 255 of a line"}},
      {"A\n10 B\nC\n", {"1: has no line number", "3: has no line number"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    const ProgramListing program = ReadListing(c.listing);
    std::vector<std::string> faults;
    for (const ListingMessage& m : program.messages) {
      EXPECT_TRUE(m.refuses);
      faults.push_back(std::to_string(m.line) + ": " + m.what);
    }
    EXPECT_EQ(c.faults, faults);
    EXPECT_TRUE(program.refused);
  }
}

// A line of 240 letters is stored in 2 + 2 + 240 + 1 = 245 bytes. With the closing 00 00, 270
// lines need 66152 bytes, over the limit of 65535, while 250 lines need 61252.
TEST(StoredProgram, OverItsLengthIsRefused) {
  std::string listing;
  for (int n = 1; n <= 270; ++n) listing += std::to_string(n) + " " + std::string(240, 'A') + "\n";
  const ProgramListing program = ReadListing(listing);
  // Each line is within the 255 bytes that reading allows, so the refusal below comes from the
  // program's total length.
  ASSERT_FALSE(program.refused);
  EXPECT_FALSE(StoredProgram(program.lines, kMo5));
  EXPECT_TRUE(StoredProgram(std::span(program.lines).first(250), kMo5)) << "250 lines of 246 bytes fit";
}

// What a walk of an image finds: its files, and the payload of each.
struct Walked final : tape::TapeListener {
  std::vector<std::string> files;
  // The payloads are run together in the order of the walk, so with a single file this is that
  // file's whole content.
  Bytes payload;
  std::uint64_t faults = 0;
  void FileBegins(const tape::TapeFile&) override {}
  void Payload(const tape::TapeFile&, std::span<const std::uint8_t> bytes) override {
    payload.insert(payload.end(), bytes.begin(), bytes.end());
  }
  void FileEnds(const tape::TapeFile& file) override {
    // One string holds name, type and mode, so a single comparison checks all three.
    files.push_back(file.name + " " + std::to_string(file.fileType) + " " + std::to_string(file.mode));
  }
  void FaultFound(const tape::Fault&) override { ++faults; }
};

TEST(Image, A32KBListingReadsBackAsOneSoundTokenizedFile) {
  std::string listing;
  for (int n = 1; listing.size() < 32 * 1024; ++n) {
    listing += std::to_string(n * 10) + " IF A" + std::to_string(n) + "=0 THEN PRINT\"LINE " + std::to_string(n) +
               "\":GOTO " + std::to_string(n * 10 + 10) + "\r\n";
  }
  const ProgramListing program = ReadListing(listing);
  ASSERT_FALSE(program.refused);
  const tape::CassetteName name = {'B', 'I', 'G', ' ', ' ', ' ', ' ', ' '};
  for (const Machine* machine : {&kMo5, &kTo7}) {
    SCOPED_TRACE(machine->name);
    const std::optional<Bytes> stored = StoredProgram(program.lines, *machine);
    ASSERT_TRUE(stored);
    const Bytes image = machine->writeImage(name, *stored);
    tape::MemorySource probe(image);
    tape::ImageRefusal refusal{};
    // No family is given, so the machine has to be recognised from the image alone.
    const std::optional<tape::ImageStart> start = tape::DetectImageStart(probe, std::nullopt, refusal);
    ASSERT_TRUE(start);
    EXPECT_EQ(machine->family, start->family);
    tape::MemorySource source(image);
    Walked walked;
    EXPECT_EQ(0u, tape::WalkTape(source, *start, walked).faults);
    EXPECT_EQ(std::vector<std::string>{"BIG.BAS 0 0"}, walked.files);
    EXPECT_EQ(*stored, walked.payload);
    // The links chain from the machine's address to the end link.
    std::size_t at = 3;
    // Unlike the tokenizer, this sum is not cut to 16 bits, so the test needs a program that ends
    // below address 10000 hex. About 32 KB of listing stays under that on both machines.
    std::uint32_t link = machine->firstLinkAddress;
    std::size_t lines = 0;
    while ((*stored)[at] != 0 || (*stored)[at + 1] != 0) {
      // The search for the closing 00 starts after the link and the number, as those may hold zero
      // bytes themselves: number 10 is 00 0A.
      const std::size_t end = std::find(stored->begin() + static_cast<std::ptrdiff_t>(at) + 4, stored->end(), 0) - stored->begin();
      link += static_cast<std::uint32_t>(end + 1 - at);
      ASSERT_EQ(link, (*stored)[at] * 256u + (*stored)[at + 1]);
      at = end + 1;
      ++lines;
    }
    EXPECT_EQ(program.lines.size(), lines);
    EXPECT_EQ(stored->size() - 3, (*stored)[1] * 256u + (*stored)[2]);
  }
}

}  // namespace
}  // namespace k7tok
