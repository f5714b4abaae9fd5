#include "platform/operand_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/testing/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

std::string AsText(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::uint8_t> Bytes(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

TEST(ReadWholeOperand, ReadsAFileOrStandardInputWhole) {
  ScratchDirectory scratch;
  const std::string big(200000, 'x');
  ScratchDirectory::Write("big", big);
  ScratchDirectory::Write("piped", "from standard input");

  const std::optional<platform::Bytes> file = platform::ReadWholeOperand("big");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(big, AsText(*file));

  // Standard input stands on "piped" for the read of "-", then comes back.
  const int saved = dup(STDIN_FILENO);
  const int piped = open("piped", O_RDONLY);
  ASSERT_EQ(STDIN_FILENO, dup2(piped, STDIN_FILENO));
  const std::optional<platform::Bytes> input = platform::ReadWholeOperand(std::string(platform::kStandardStream));
  dup2(saved, STDIN_FILENO);
  close(piped);
  close(saved);
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ("from standard input", AsText(*input));
}

TEST(ReadWholeOperand, SaysWhyNothingIsRead) {
  ScratchDirectory scratch;
  fs::create_directory("folder");
  const struct {
    const char* name;
    std::string why;
  } kCases[] = {
      {"folder", "is a folder, not a listing"},
      {"/dev/null", "is not a file or a pipe"},
      {"none", std::strerror(ENOENT)},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(platform::ReadWholeOperand(row.name).has_value());
    EXPECT_EQ(row.why, platform::ReadFailure(errno, "a listing"));
  }
}

TEST(WriteOutputFiles, WritesEachWholeOverAnyOlder) {
  ScratchDirectory scratch;
  ScratchDirectory::Write("A.K7", "older");
  const platform::OutputFile files[] = {{"A.K7", Bytes("new a")}, {"B.K7", Bytes("new b")}};

  EXPECT_FALSE(platform::WriteOutputFiles(files).has_value());
  EXPECT_EQ("A.K7 B.K7", ScratchDirectory::Listing());  // no temporary file left
  EXPECT_EQ("new a", ScratchDirectory::Read("A.K7"));
  EXPECT_EQ("new b", ScratchDirectory::Read("B.K7"));
}

TEST(WriteOutputFiles, PutsTheTemporaryFileBesideAFileInAnotherFolder) {
  ScratchDirectory scratch;
  fs::create_directories("out/far");
  const platform::OutputFile files[] = {{"out/A.K7", Bytes("new a")},
                                        {(scratch.path() / "out/far/B.K7").string(), Bytes("new b")}};

  EXPECT_FALSE(platform::WriteOutputFiles(std::span(files).first(1)).has_value());
  EXPECT_EQ("out", ScratchDirectory::Listing());  // no temporary file left here
  // A current directory that can hold no file: only a temporary file beside the output's name
  // lets it be written.
  fs::create_directory("gone");
  fs::current_path("gone");
  fs::remove(scratch.path() / "gone");
  EXPECT_FALSE(platform::WriteOutputFiles(std::span(files).last(1)).has_value());

  fs::current_path(scratch.path() / "out");
  EXPECT_EQ("A.K7 far", ScratchDirectory::Listing());
  EXPECT_EQ("new a", ScratchDirectory::Read("A.K7"));
  fs::current_path("far");
  EXPECT_EQ("B.K7", ScratchDirectory::Listing());
  EXPECT_EQ("new b", ScratchDirectory::Read("B.K7"));
}

TEST(WriteOutputFiles, WritesNoneWhenAnOlderFileMustStay) {
  ScratchDirectory scratch;
  ScratchDirectory::Write("B.K7", "older");
  fs::create_directory("C.K7");
  const platform::OutputFile kept[] = {{"A.K7", Bytes("new a")}, {"B.K7", Bytes("new b")}};
  const platform::OutputFile blocked[] = {{"A.K7", Bytes("new a")}, {"C.K7", Bytes("new c")}};
  const platform::KeepRule keepB = [](const std::string& name) -> std::optional<std::string> {
    if (name == "B.K7") return "is kept";
    return std::nullopt;
  };

  const std::optional<platform::WriteFailure> keptFailure = platform::WriteOutputFiles(kept, keepB);
  ASSERT_TRUE(keptFailure.has_value());
  EXPECT_EQ("B.K7", keptFailure->name);
  EXPECT_EQ("is kept", keptFailure->why);

  // The system's own refusal comes before the rule is asked.
  const std::optional<platform::WriteFailure> blockedFailure = platform::WriteOutputFiles(blocked, keepB);
  ASSERT_TRUE(blockedFailure.has_value());
  EXPECT_EQ("C.K7", blockedFailure->name);
  EXPECT_EQ("an older file of that name cannot be replaced", blockedFailure->why);

  EXPECT_EQ("B.K7 C.K7", ScratchDirectory::Listing());
  EXPECT_EQ("older", ScratchDirectory::Read("B.K7"));
}

TEST(WriteOutputFiles, SaysWhyAFileCannotBeWritten) {
  ScratchDirectory scratch;
  const platform::OutputFile files[] = {{"no-folder/A.K7", Bytes("new a")}};

  const std::optional<platform::WriteFailure> failure = platform::WriteOutputFiles(files);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ("no-folder/A.K7", failure->name);
  EXPECT_EQ(std::string("cannot be written: ") + std::strerror(ENOENT), failure->why);
  EXPECT_EQ("", ScratchDirectory::Listing());
}

}  // namespace
