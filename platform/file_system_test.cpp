#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
}

TEST(CanReplace, RefusesReadOnlyFilesAndFolders) {
  ScratchDirectory scratch;
  ScratchDirectory::Write("writable", "x");
  ScratchDirectory::Write("read-only", "x");
  chmod("read-only", 0444);
  ScratchDirectory::Write("group-writable", "x");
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
  EXPECT_FALSE(file.CommitAs(std::string(300, 'n')));
  EXPECT_EQ("folder", ScratchDirectory::Listing());
}

}  // namespace
