#include "converter/convert_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "converter/k7_reader.h"
#include "converter/to_bin.h"
#include "platform/testing/scratch_directory.h"

namespace {

std::string Prepared(std::string raw) {
  const ByteBuffer text = PrepareText(ByteBuffer(platform::Bytes(raw.begin(), raw.end())));
  return std::string(text.Bytes().begin(), text.Bytes().end());
}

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
  const auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  const char alphabet[] = {'\r', '\n', 'a', '\0', '\x80', ' '};
  for (int round = 0; round < 2000; ++round) {
    std::string raw(next() % 70 + 1, ' ');
    const unsigned density = next() % 6 + 1;  // from line ends everywhere to long runs without any
    for (char& c : raw) c = next() % density == 0 ? alphabet[next() % 2] : alphabet[2 + next() % 4];
    ASSERT_EQ(PreparedOneByteAtATime(raw), Prepared(raw)) << testing::PrintToString(raw);
  }
}

// The prepared text of a file read a piece at a time, handed out in payloads of `payloadSize`.
std::string PreparedFromFile(const std::string& raw, std::size_t pieceSize, std::size_t payloadSize) {
  ScratchDirectory::Write("listing.txt", raw);
  PreparedListing listing("listing.txt", pieceSize);
  std::string text;
  std::string payload(payloadSize, '\0');
  while (const std::size_t n = listing.Fill({reinterpret_cast<std::uint8_t*>(payload.data()), payloadSize})) {
    EXPECT_TRUE(text.empty() || text.size() % payloadSize == 0) << "only the last payload falls short";
    text.append(payload, 0, n);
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
    const std::size_t payloadSize = round % 2 ? 254 : next() % 9 + 1;
    ASSERT_EQ(Prepared(raw), PreparedFromFile(raw, pieceSize, payloadSize))
        << testing::PrintToString(raw) << " in pieces of " << pieceSize;
  }
}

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

TEST_P(ConvertListingTest, WritesTheImageInTheCurrentDirectoryAndNothingElse) {
  ScratchDirectory::Write("listes/hello.txt", "10 PRINT\r\n20 END\r\n");
  EXPECT_EQ(ConversionOutcome::kImageWritten, Convert("  listes/hello.txt "));
  EXPECT_EQ("", Fault());
  EXPECT_EQ(std::string(GetParam().outputName) + " listes", ScratchDirectory::Listing());
}

TEST_P(ConvertListingTest, ReplacesALongerOlderImage) {
  ScratchDirectory::Write("hello.txt", "10 PRINT\r\n20 END\r\n");
  ScratchDirectory::Write(GetParam().outputName, std::string(5000, 'x'));
  EXPECT_EQ(ConversionOutcome::kImageWritten, Convert("hello.txt"));
  EXPECT_EQ("", Fault());
}

TEST_P(ConvertListingTest, ReplacesALinkAndLeavesItsTargetAlone) {
  ScratchDirectory::Write("hello.txt", "10 PRINT\r\n20 END\r\n");
  ScratchDirectory::Write("target.k7", "old");
  std::filesystem::create_symlink("target.k7", GetParam().outputName);
  EXPECT_EQ(ConversionOutcome::kImageWritten, Convert("hello.txt"));
  EXPECT_EQ("", Fault());
  EXPECT_FALSE(std::filesystem::is_symlink(GetParam().outputName));
  EXPECT_EQ("old", ScratchDirectory::Read("target.k7"));
}

TEST_P(ConvertListingTest, AnEmptyListingFailsBeforeAnythingIsWritten) {
  ScratchDirectory::Write("hello.txt", "");
  EXPECT_THROW(Convert("hello.txt"), RunTimeError);
  EXPECT_EQ("hello.txt", ScratchDirectory::Listing());
}

TEST_P(ConvertListingTest, AReadOnlyOlderImageStaysAsItWas) {
  ScratchDirectory::Write("hello.txt", "10 PRINT\r\n20 END\r\n");
  ScratchDirectory::Write(GetParam().outputName, "old image");
  chmod(GetParam().outputName, 0444);  // refused even to root
  if (GetParam().readOnlyImageShowsLockedBox) {
    EXPECT_EQ(ConversionOutcome::kLockedFileBoxShown, Convert("hello.txt"));
  } else {
    EXPECT_THROW(Convert("hello.txt"), RunTimeError);
  }
  EXPECT_EQ("old image", Image());
  EXPECT_EQ(std::string(GetParam().outputName) + " hello.txt", ScratchDirectory::Listing());
}

TEST_P(ConvertListingTest, AnUnwritableDirectoryShowsTheLockedFileBox) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
  ScratchDirectory::Write("hello.txt", "10 PRINT\r\n20 END\r\n");
  chmod(".", 0555);
  EXPECT_EQ(ConversionOutcome::kLockedFileBoxShown, Convert("hello.txt"));
  chmod(".", 0755);
  EXPECT_EQ("hello.txt", ScratchDirectory::Listing());
}

INSTANTIATE_TEST_SUITE_P(BothMachines, ConvertListingTest,
                         testing::Values(RunCase{&kMo5Profile, "HELLO_MO5.K7", true},
                                         RunCase{&kTo7Profile, "HELLO_TO7.K7", false}),
                         [](const auto& info) { return std::string(info.param.outputName).substr(6, 3); });

}  // namespace
