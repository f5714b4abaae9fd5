#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/testing/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

TEST(IsPlainFile, CountsRegularFilesAndLinksToThem) {
  ScratchDirectory scratch;
  ScratchDirectory::Write("file.txt", "x");
  ScratchDirectory::Write(".txt", "x");
  fs::create_directory("folder");
  fs::create_symlink("file.txt", "link");
  fs::create_symlink("none", "dangling");
  // Nothing ever writes to this FIFO, so finding its kind through a blocking open for reading
  // would hang the test.
  mkfifo("fifo", 0644);

  EXPECT_TRUE(platform::IsPlainFile("file.txt"));
  EXPECT_TRUE(platform::IsPlainFile(".txt"));
  EXPECT_TRUE(platform::IsPlainFile("link"));
  EXPECT_FALSE(platform::IsPlainFile("folder"));
  EXPECT_FALSE(platform::IsPlainFile("dangling"));
  EXPECT_FALSE(platform::IsPlainFile("fifo"));
  EXPECT_FALSE(platform::IsPlainFile("/dev/null"));
  EXPECT_FALSE(platform::IsPlainFile("none"));
}

TEST(ReadWholeFile, ReadsEveryByteOrNothing) {
  ScratchDirectory scratch;
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  ScratchDirectory::Write("big", big);
  ScratchDirectory::Write("empty", "");
  fs::create_directory("folder");

  const auto bytes = platform::ReadWholeFile("big");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(big, std::string(bytes->begin(), bytes->end()));
  EXPECT_EQ(0u, platform::ReadWholeFile("empty")->size());
  EXPECT_FALSE(platform::ReadWholeFile("folder").has_value());
  EXPECT_FALSE(platform::ReadWholeFile("none").has_value());
  // Its first bytes only, past the first buffer's size and within it.
  for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{65537}, std::size_t{200000}, big.size() + 1}) {
    const auto first = platform::ReadWholeFile("big", limit);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(big.substr(0, limit), std::string(first->begin(), first->end())) << limit;
  }
}

std::string Numbered(std::size_t size) {
  std::string bytes(size, '\0');
  // The quotient makes pages differ. With i * 31 alone the bytes repeat every 256, so a piece
  // taken from the wrong page would still match; with it, byte 0 is 0 and byte 4096 is 16.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + i / 251);
  return bytes;
}

std::string AsText(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(InputFileMapPiece, GivesTheFileBytesInPlaceUpToItsEnd) {
  ScratchDirectory scratch;
  const long page = sysconf(_SC_PAGESIZE);
  // With 4096-byte pages, the unaligned piece covers bytes 4095 to 8192: the last byte of one
  // page, a whole page and the first byte of a third. The 12305-byte file read from 5000 yields
  // 7305 bytes, however much more is asked.
  struct Case {
    const char* what;
    std::size_t fileSize;
    std::uint64_t offset;
    std::size_t size;
  } cases[] = {
      {"an empty file", 0, 0, 4096},
      {"smaller than a page", 100, 0, 4096},
      {"smaller than a page, from inside", 100, 37, 4096},
      {"not a multiple of the page, to its end", 3 * 4096 + 17, 5000, 1 << 20},
      {"a piece inside, not aligned", 3 * 4096 + 17, 4095, 4098},
      {"from its end", 3 * 4096 + 17, 3 * 4096 + 17, 10},
      {"past its end", 100, 5000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string content = Numbered(c.fileSize);
    ScratchDirectory::Write("file", content);
    platform::InputFile file;
    ASSERT_TRUE(file.Open("file"));
    const auto piece = file.MapPiece(c.offset, c.size);
    // Even an empty file or an offset past the end gives an empty piece, not a missing one, which
    // would send the caller to Read.
    ASSERT_TRUE(piece.has_value());
    // substr throws when it starts past the end, so offset 5000 in a 100-byte file becomes 100 and
    // the expected text is empty.
    const std::size_t from = std::min<std::size_t>(c.offset, content.size());
    EXPECT_EQ(content.substr(from, c.size), AsText(*piece));
    EXPECT_FALSE(file.MappedBytesLost());
    // The next piece gives the one before back and stands on its own.
    const auto again = file.MapPiece(0, static_cast<std::size_t>(page));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(content.substr(0, static_cast<std::size_t>(page)), AsText(*again));
  }
}

TEST(InputFileMapPiece, AFileThatChangedSizeSinceItOpenedIsReadOnOrLost) {
  ScratchDirectory scratch;
  const std::string content = Numbered(100000);
  ScratchDirectory::Write("grown", content.substr(0, 50000));
  ScratchDirectory::Write("shrunk", content);
  // Optional, so that the file can be destroyed midway, before the other one is mapped.
  std::optional<platform::InputFile> grown;
  platform::InputFile shrunk;
  ASSERT_TRUE(grown.emplace().Open("grown"));
  ASSERT_TRUE(shrunk.Open("shrunk"));
  ScratchDirectory::Write("grown", content);
  // Both files are already open here, with 50000 and 100000 bytes seen; the changes must come
  // after that to be noticed as changes.
  ASSERT_EQ(0, truncate("shrunk", 50000));

  const auto all = grown->MapPiece(0, 1 << 20);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(content, AsText(*all)) << "read on to the new end, as read() would";
  EXPECT_FALSE(grown->MappedBytesLost());

  {
    platform::InputFile other;
    ASSERT_TRUE(other.Open("grown"));
    EXPECT_FALSE(other.MapPiece(0, 10).has_value()) << "one file of the program is mapped at a time";
    // Zero marks a refusal by rule, as opposed to a map that the system failed.
    EXPECT_EQ(0, errno);
  }
  grown.reset();  // gives the mapping up
  const auto cut = shrunk.MapPiece(0, 1 << 20);
  ASSERT_TRUE(cut.has_value());
  // The piece is empty although the first 50000 bytes still exist.
  EXPECT_EQ(0u, cut->size()) << "nothing more once bytes are lost";
  EXPECT_TRUE(shrunk.MappedBytesLost());
  EXPECT_TRUE(shrunk.Shrank());
}

TEST(InputFileMapPiece, APageCutWhileMappedReadsAsZerosAndIsNoted) {
  ScratchDirectory scratch;
  const long page = sysconf(_SC_PAGESIZE);
  const std::string content = Numbered(static_cast<std::size_t>(16 * page));
  ScratchDirectory::Write("file", content);
  platform::InputFile file;
  ASSERT_TRUE(file.Open("file"));
  const auto piece = file.MapPiece(0, content.size());
  ASSERT_TRUE(piece.has_value());
  // With 4096-byte pages 8292 bytes remain: the third page is still partly backed, while pages
  // from the fourth on lie wholly past the end.
  ASSERT_EQ(0, truncate("file", 2 * page + 100));

  // This read must precede the one past the cut, or the flag would already be set when it is
  // checked below.
  EXPECT_EQ(content[2 * page + 50], static_cast<char>((*piece)[2 * page + 50])) << "before the cut";
  EXPECT_FALSE(file.MappedBytesLost()) << "no page lost yet";
  // The file held 107 here with 4096-byte pages, so a zero cannot be the old content.
  EXPECT_EQ(0, (*piece)[9 * page + 7]) << "a page past the cut, which would be a bus error";
  EXPECT_TRUE(file.MappedBytesLost());
  EXPECT_TRUE(file.Shrank());
  EXPECT_EQ(0, (*piece)[15 * page]) << "later pages too";
  // Any other bus error still ends the program, as it would without the handler.
  EXPECT_EXIT(raise(SIGBUS), testing::KilledBySignal(SIGBUS), "");
}

TEST(InputFileMapPiece, StandardInputAndPipesAreNotMapped) {
  ScratchDirectory scratch;
  ASSERT_EQ(0, mkfifo("fifo", 0644));
  const int writer = open("fifo", O_RDWR | O_NONBLOCK);  // so that opening it does not wait
  platform::InputFile pipe;
  // Open would refuse a FIFO, so only OpenStream can bring one as far as MapPiece.
  ASSERT_TRUE(pipe.OpenStream("fifo"));
  EXPECT_FALSE(pipe.MapPiece(0, 10).has_value());
  EXPECT_EQ(0, errno);
  close(writer);
  platform::InputFile standardInput;
  standardInput.OpenStandardInput();
  EXPECT_FALSE(standardInput.MapPiece(0, 10).has_value());
}

TEST(CanReplace, RefusesReadOnlyFilesAndFolders) {
  ScratchDirectory scratch;
  ScratchDirectory::Write("writable", "x");
  ScratchDirectory::Write("read-only", "x");
  chmod("read-only", 0444);
  ScratchDirectory::Write("group-writable", "x");
  // The owner may not write but the group may: a write grant to anyone is enough, whether or not
  // the caller holds it.
  chmod("group-writable", 0464);
  fs::create_directory("folder");
  fs::create_symlink("read-only", "link");

  EXPECT_TRUE(platform::CanReplace("absent"));
  EXPECT_TRUE(platform::CanReplace("writable"));
  EXPECT_TRUE(platform::CanReplace("group-writable"));
  EXPECT_TRUE(platform::CanReplace("link")) << "the link is replaced, not its target";
  EXPECT_FALSE(platform::CanReplace("read-only"));
  EXPECT_FALSE(platform::CanReplace("folder"));
}

TEST(ReplacementFile, AppearsUnderItsNameOnlyWhenCommitted) {
  ScratchDirectory scratch;
  ScratchDirectory::Write("image", "old image");
  {
    platform::ReplacementFile file;
    ASSERT_TRUE(file.Create());
    const std::uint8_t bytes[] = {'n', 'e', 'w'};
    ASSERT_TRUE(file.Write(bytes, sizeof bytes));
    EXPECT_EQ("old image", ScratchDirectory::Read("image"));
    // The two entries are the old image and the temporary file, which lies in the same directory.
    EXPECT_EQ(2, std::distance(fs::directory_iterator("."), fs::directory_iterator()));
  }
  EXPECT_EQ("image", ScratchDirectory::Listing()) << "an uncommitted file leaves nothing behind";
  EXPECT_EQ("old image", ScratchDirectory::Read("image"));

  platform::ReplacementFile file;
  ASSERT_TRUE(file.Create());
  const std::uint8_t bytes[] = {'n', 'e', 'w'};
  ASSERT_TRUE(file.Write(bytes, sizeof bytes));
  ASSERT_TRUE(file.CommitAs("image"));
  EXPECT_EQ("new", ScratchDirectory::Read("image"));
  EXPECT_EQ("image", ScratchDirectory::Listing());
}

TEST(ReplacementFile, AFailedCommitRemovesTheTemporary) {
  ScratchDirectory scratch;
  fs::create_directory("folder");
  ScratchDirectory::Write("folder/inside", "x");
  platform::ReplacementFile file;
  ASSERT_TRUE(file.Create());
  EXPECT_FALSE(file.CommitAs("folder"));
  // The failed commit above has already given up the temporary file, so a further commit must fail
  // too. The name is also longer than the 255 bytes common file systems allow.
  EXPECT_FALSE(file.CommitAs(std::string(300, 'n')));
  EXPECT_EQ("folder", ScratchDirectory::Listing());
}

}  // namespace
