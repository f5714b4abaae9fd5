#include "converter/convert_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "converter/testing/read_back.h"
#include "converter/to_bin.h"
#include "tape/k7_layout.h"
#include "platform/testing/scratch_directory.h"

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which searches the namespace of PreparationPath.
void PrintTo(PreparationPath path, std::ostream* out) {
  *out << (path == PreparationPath::kAvx2 ? "AVX2" : "baseline");
}

namespace {

// Runs the whole-buffer preparation. An empty raw throws, since ByteBuffer refuses to hold no
// bytes, so callers pass at least one.
std::string Prepared(std::string raw) {
  const ByteBuffer text = PrepareText(ByteBuffer(platform::Bytes(raw.begin(), raw.end())));
  return std::string(text.Bytes().begin(), text.Bytes().end());
}

// The result starts and ends with a CR, LFs vanish, and neighbouring CRs become one. In "10
// A\r\n\n\r20 B" dropping both LFs leaves two CRs side by side, which fold to one; "\n" alone
// leaves just the opening CR, which also serves as the last.
TEST(PrepareText, FoldsLineEndsIntoSingleCrs) {
  struct Case {
    std::string raw;
    std::string expected;
  } cases[] = {
      {"10 PRINT\r\n20 END\r\n", "\r10 PRINT\r20 END\r"},
      {"10 PRINT\r\n20 END", "\r10 PRINT\r20 END\r"},
      {"10 A\n20 B\n", "\r10 A20 B\r"},  // a lone LF joins the lines around it
      {"\r\n\r\n10 A\r\n\r\n\r\n20 B", "\r10 A\r20 B\r"},
      {"10 A\r\r\r20 B\r", "\r10 A\r20 B\r"},
      {"10 A\r\n\n\r20 B", "\r10 A\r20 B\r"},
      {"\r\n", "\r"},
      {"\r", "\r"},
      {"\n", "\r"},
      {"\n\n\r\r\n", "\r"},
      {"x", "\rx\r"},
      {std::string("\0\x1A \t", 4), std::string("\r\0\x1A \t\r", 6)},  // no trimming, no EOF mark removed
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Prepared(c.raw)) << testing::PrintToString(c.raw);
}

TEST(PrepareText, PassesEveryOtherByteThroughInOrder) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string expected = "\r";
  for (int b = 0; b < 256; ++b) {
    if (b == 0x0A) continue;
    expected += static_cast<char>(b);
  }
  expected += '\r';
  EXPECT_EQ(expected, Prepared(all));
}

// The rule applied one byte at a time, as the converters promise it.
std::string PreparedOneByteAtATime(const std::string& raw) {
  // Starting with the CR lets line ends at the start of raw fold into it, and keeps back() below
  // valid, as the folding never removes this first CR.
  std::string result = "\r";
  for (char b : raw) {
    if (b == '\n') continue;
    result += b;
    if (result.size() >= 2 && result.ends_with("\r\r")) result.pop_back();
  }
  if (result.back() != '\r') result += '\r';
  return result;
}

TEST(PrepareText, WordWideCopyAgreesWithTheByteRuleOnRandomText) {
  std::uint32_t seed = 12345;
  // The upper bits are used because the low bits of such a generator repeat after short periods.
  const auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  const char alphabet[] = {'\r', '\n', 'a', '\0', '\x80', ' '};
  for (int round = 0; round < 2000; ++round) {
    std::string raw(next() % 70 + 1, ' ');
    // A density of 1 makes each byte a line end, and 6 about one byte in six; alphabet holds the
    // two line ends first, then four other bytes.
    const unsigned density = next() % 6 + 1;  // from line ends everywhere to long runs without any
    for (char& c : raw) c = next() % density == 0 ? alphabet[next() % 2] : alphabet[2 + next() % 4];
    ASSERT_EQ(PreparedOneByteAtATime(raw), Prepared(raw)) << testing::PrintToString(raw);
  }
}

// The prepared text of a file read a piece at a time, handed out in payloads of `payloadSize`; each
// payload's sum is checked on the way.
std::string PreparedFromFile(const std::string& raw, ListingPieceSizes sizes, std::size_t payloadSize) {
  ScratchDirectory::Write("listing.txt", raw);
  PreparedListing listing("listing.txt", sizes);
  std::string text;
  std::string payload(payloadSize, '\0');
  for (;;) {
    const FilledPayload filled = listing.Fill({reinterpret_cast<std::uint8_t*>(payload.data()), payloadSize});
    if (filled.size == 0) break;
    // A short payload leaves the length off a multiple of payloadSize, so a further one is caught:
    // after 254, 254 and 10 bytes, 518 % 254 is 10.
    EXPECT_TRUE(text.empty() || text.size() % payloadSize == 0) << "only the last payload falls short";
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), filled.size);
    EXPECT_EQ(tape::ByteSum(bytes), filled.sum);
    text.append(payload, 0, filled.size);
  }
  return text;
}

TEST(PreparedListing, PiecesJoinIntoTheWholePreparedText) {
  ScratchDirectory scratch;
  std::uint32_t seed = 777;
  const auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  const char alphabet[] = {'\r', '\n', 'x', ' '};
  for (int round = 0; round < 300; ++round) {
    std::string raw(next() % 600 + 1, ' ');
    for (char& c : raw) c = alphabet[next() % 4];
    const std::size_t pieceSize = next() % 40 + 1;  // line ends fall on every side of a piece boundary
    // Odd rounds use the 254 bytes of an MO5 block, even ones 1 to 9 bytes, so that payloads also
    // end inside pieces.
    const std::size_t payloadSize = round % 2 ? 254 : next() % 9 + 1;
    ASSERT_EQ(Prepared(raw), PreparedFromFile(raw, {pieceSize, pieceSize}, payloadSize))
        << testing::PrintToString(raw) << " in pieces of " << pieceSize;
  }
}

// Text in runs: of CRs, of LFs, of CR LF pairs, and of other bytes, from one byte long to longer
// than the widest step, so that every run and every carry from one step to the next falls on
// every side of a step boundary.
std::string RandomRunsOfText(std::uint32_t& seed, std::size_t size) {
  const auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  std::string raw;
  while (raw.size() < size) {
    const std::size_t length = next() % 4 == 0 ? next() % 100 + 1 : next() % 4 + 1;
    switch (next() % 5) {
      case 0: raw.append(length, '\r'); break;
      case 1: raw.append(length, '\n'); break;
      case 2: for (std::size_t i = 0; i < length; ++i) raw += "\r\n"; break;
      default: for (std::size_t i = 0; i < length; ++i) raw += "a\x80\0 "[next() % 4]; break;
    }
  }
  // The loop may overshoot, so this only cuts; it can split a CR LF and leave the text ending in a
  // CR.
  raw.resize(size);
  return raw;
}

// Each way of preparing the text that this processor can run, forced in turn.
class PreparationPathTest : public testing::TestWithParam<PreparationPath> {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, so a processor without AVX2 is not made to
    // execute those instructions.
    if (!IsAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the instructions";
    UsePreparationPath(GetParam());
  }
  void TearDown() override {
    // The chosen path is shared by later calls, which take no path argument, so it must not stay
    // forced after the test.
    UsePreparationPath(IsAvailable(PreparationPath::kAvx2) ? PreparationPath::kAvx2 : PreparationPath::kBaseline);
  }
};

TEST_P(PreparationPathTest, AgreesWithTheByteRuleOnRandomText) {
  std::uint32_t seed = 4242;
  for (int round = 0; round < 3000; ++round) {
    const std::string raw = RandomRunsOfText(seed, seed % 700 + 1);
    ASSERT_EQ(PreparedOneByteAtATime(raw), Prepared(raw)) << testing::PrintToString(raw);
  }
}

TEST_P(PreparationPathTest, ALineEndAtEachPlaceOfAWideStep) {
  // A CR, a CR LF or a run of them at every offset of 64-byte steps, and a CR on each side.
  for (const std::string lineEnd : {"\r", "\n", "\r\n", "\r\r", "\n\n\n", "\r\n\r\n\r", "\r\n\n\r"}) {
    // Offsets 0 to 199 cross the 64-byte boundaries at 64, 128 and 192. The longest line end has 5
    // bytes, so 199 + 5 = 204 stays inside the 300 and the length does not change.
    for (std::size_t at = 0; at < 200; ++at) {
      for (const bool crBefore : {false, true}) {
        std::string raw(300, 'x');
        if (crBefore && at > 0) raw[at - 1] = '\r';
        raw.replace(at, lineEnd.size(), lineEnd);
        ASSERT_EQ(PreparedOneByteAtATime(raw), Prepared(raw)) << testing::PrintToString(raw);
      }
    }
  }
}

TEST_P(PreparationPathTest, ListingPiecesJoinIntoTheWholePreparedText) {
  ScratchDirectory scratch;
  std::uint32_t seed = 99;
  for (int round = 0; round < 200; ++round) {
    const std::string raw = RandomRunsOfText(seed, seed % 3000 + 1);
    // Pieces read ahead in the background, prepared in smaller steps.
    const ListingPieceSizes sizes = {seed % 700 + 1, seed % 300 + 1};
    ASSERT_EQ(Prepared(raw), PreparedFromFile(raw, sizes, 254))
        << testing::PrintToString(raw) << " read " << sizes.read << " and prepared " << sizes.prepared
        << " bytes at a time";
  }
}

INSTANTIATE_TEST_SUITE_P(EachPath, PreparationPathTest,
                         testing::Values(PreparationPath::kBaseline, PreparationPath::kAvx2),
                         [](const auto& info) { return info.param == PreparationPath::kAvx2 ? "Avx2" : "Baseline"; });

// The constructor has to throw: ConvertListing builds the listing before its write guard, so the
// error leaves the run instead of showing the locked-file box.
TEST(PreparedListing, AnEmptyOrUnreadableListingFailsAtOnce) {
  ScratchDirectory scratch;
  ScratchDirectory::Write("empty.txt", "");
  std::filesystem::create_directory("folder");
  EXPECT_THROW(PreparedListing("empty.txt"), RunTimeError);
  EXPECT_THROW(PreparedListing("folder"), RunTimeError);
  EXPECT_THROW(PreparedListing("missing.txt"), RunTimeError);
}

TEST(DeriveImageNames, UpperCasedStemSuffixAndEightByteName) {
  struct Case {
    std::string file;
    std::string stem;
    std::string cassetteName;
  } cases[] = {
      {"hello.txt", "HELLO", "HELLO   "},
      {"Programme.bas", "PROGRAMME", "PROGRAMM"},
      {"a.b.txt", "A.B", "A.B     "},
      {".txt", "", "        "},
      {"JEU.BAS.TXT", "JEU.BAS", "JEU.BAS "},
      {"listes.v2/jeu", "JEU", "JEU     "},
      {"listes.v2/ jeu .txt", "JEU ", "JEU     "},
      {"\xC3\xA9t\xC3\xA9.txt", "\xC3\x89T\xC3\x89", "\xC9T\xC9     "},         // été
      {"\xE2\x82\xACuro.bas", "\xE2\x82\xACURO", "\x80URO    "},             // €uro
      {"\xC5\x93uvre.bas", "\xC5\x92UVRE", "\x8CUVRE   "},                   // œuvre
      {"\xE6\x97\xA5\xE6\x9C\xAC.bas", "\xE6\x97\xA5\xE6\x9C\xAC", "??      "},  // not in the code page
  };
  ScratchDirectory scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDirectory::Write(c.file, "10 A\r\n");
    const ImageNames names = DeriveImageNames(c.file, kMo5Profile);
    EXPECT_EQ(c.stem, names.stem);
    EXPECT_EQ(c.stem + "_MO5.K7", names.outputName);
    EXPECT_EQ(c.cassetteName, std::string(names.cassetteName.begin(), names.cassetteName.end()));
    EXPECT_EQ(c.stem + "_TO7.K7", DeriveImageNames(c.file, kTo7Profile).outputName);
  }
}

// The conversion run for each machine, with what differs between them.
struct RunCase {
  const MachineProfile* profile;
  const char* outputName;
  bool readOnlyImageShowsLockedBox;  // else the failure leaves the run
};
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.outputName; }

class ConvertListingTest : public testing::TestWithParam<RunCase> {
 protected:
  ConversionOutcome Convert(const std::string& path) {
    ToBin::InputPath = path;
    return ConvertListing(*GetParam().profile);
  }
  std::string Image() const { return ScratchDirectory::Read(GetParam().outputName); }
  std::string Fault() const {
    const std::string image = Image();
    const std::string text = "\r10 PRINT\r20 END\r";
    const CassetteName hello = {'H', 'E', 'L', 'L', 'O', ' ', ' ', ' '};
    return K7ImageFault(GetParam().profile->target,
                        {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, hello,
                        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

  ScratchDirectory scratch_;
};

// The spaces around the path are trimmed, and the image lands beside the folder listes, not in it.
// The directory listing would also show a temporary file left behind.
TEST_P(ConvertListingTest, WritesTheImageInTheCurrentDirectoryAndNothingElse) {
  ScratchDirectory::Write("listes/hello.txt", "10 PRINT\r\n20 END\r\n");
  EXPECT_EQ(ConversionOutcome::kImageWritten, Convert("  listes/hello.txt "));
  EXPECT_EQ("", Fault());
  EXPECT_EQ(std::string(GetParam().outputName) + " listes", ScratchDirectory::Listing());
}

TEST_P(ConvertListingTest, AnImageOfManyBuffersIsWrittenWhole) {
  // Written a buffer at a time in the background, with blocks across the buffers' ends.
  std::uint32_t seed = 31;
  const std::string raw = RandomRunsOfText(seed, 5'000'000);
  ScratchDirectory::Write("hello.txt", raw);
  EXPECT_EQ(ConversionOutcome::kImageWritten, Convert("hello.txt"));
  const std::string image = Image();
  const std::string text = Prepared(raw);
  const CassetteName hello = {'H', 'E', 'L', 'L', 'O', ' ', ' ', ' '};
  EXPECT_EQ("", K7ImageFault(GetParam().profile->target,
                             {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, hello,
                             {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
  EXPECT_EQ(std::string(GetParam().outputName) + " hello.txt", ScratchDirectory::Listing());
}

// Were the old file overwritten in place, its remaining x bytes would follow the end block, and
// the reader, which goes on to the last byte, would report a fault.
TEST_P(ConvertListingTest, ReplacesALongerOlderImage) {
  ScratchDirectory::Write("hello.txt", "10 PRINT\r\n20 END\r\n");
  ScratchDirectory::Write(GetParam().outputName, std::string(5000, 'x'));
  EXPECT_EQ(ConversionOutcome::kImageWritten, Convert("hello.txt"));
  EXPECT_EQ("", Fault());
}

// The finished image is renamed over the link itself, so the file the link points to keeps its
// contents.
TEST_P(ConvertListingTest, ReplacesALinkAndLeavesItsTargetAlone) {
  ScratchDirectory::Write("hello.txt", "10 PRINT\r\n20 END\r\n");
  ScratchDirectory::Write("target.k7", "old");
  std::filesystem::create_symlink("target.k7", GetParam().outputName);
  EXPECT_EQ(ConversionOutcome::kImageWritten, Convert("hello.txt"));
  EXPECT_EQ("", Fault());
  EXPECT_FALSE(std::filesystem::is_symlink(GetParam().outputName));
  EXPECT_EQ("old", ScratchDirectory::Read("target.k7"));
}

// The constructor of PreparedListing throws before an ImageFile exists, so no temporary file is
// created.
TEST_P(ConvertListingTest, AnEmptyListingFailsBeforeAnythingIsWritten) {
  ScratchDirectory::Write("hello.txt", "");
  EXPECT_THROW(Convert("hello.txt"), RunTimeError);
  EXPECT_EQ("hello.txt", ScratchDirectory::Listing());
}

TEST_P(ConvertListingTest, AReadOnlyOlderImageStaysAsItWas) {
  ScratchDirectory::Write("hello.txt", "10 PRINT\r\n20 END\r\n");
  ScratchDirectory::Write(GetParam().outputName, "old image");
  chmod(GetParam().outputName, 0444);  // refused even to root
  // With guardCoversDelete set, the check for a replaceable image runs inside the try and its
  // error becomes the box; otherwise it runs before the guard and the error reaches the caller.
  if (GetParam().readOnlyImageShowsLockedBox) {
    EXPECT_EQ(ConversionOutcome::kLockedFileBoxShown, Convert("hello.txt"));
  } else {
    EXPECT_THROW(Convert("hello.txt"), RunTimeError);
  }
  EXPECT_EQ("old image", Image());
  EXPECT_EQ(std::string(GetParam().outputName) + " hello.txt", ScratchDirectory::Listing());
}

// With no older image to refuse, the failure comes from the guarded writing, so both machines show
// the box.
TEST_P(ConvertListingTest, AnUnwritableDirectoryShowsTheLockedFileBox) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
  ScratchDirectory::Write("hello.txt", "10 PRINT\r\n20 END\r\n");
  chmod(".", 0555);
  EXPECT_EQ(ConversionOutcome::kLockedFileBoxShown, Convert("hello.txt"));
  chmod(".", 0755);
  EXPECT_EQ("hello.txt", ScratchDirectory::Listing());
}

// substr(6, 3) picks MO5 or TO7 out of names such as HELLO_MO5.K7, as the full name with its dot
// is not allowed in a test name.
INSTANTIATE_TEST_SUITE_P(BothMachines, ConvertListingTest,
                         testing::Values(RunCase{&kMo5Profile, "HELLO_MO5.K7", true},
                                         RunCase{&kTo7Profile, "HELLO_TO7.K7", false}),
                         [](const auto& info) { return std::string(info.param.outputName).substr(6, 3); });

}  // namespace
