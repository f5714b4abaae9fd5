/*
 * Runs MainMod::Main on listings written to a scratch directory and compares the exit status, the
 * log and the failure text with literal expectations. The fixture resets the module's global
 * state, writes the listing and passes in a FakeWindow, which stores what the run hands over. The
 * table tests compare the whole log, so the order and numbering of the reports count as much as
 * their wording. Two further tests push the log past its length limit, where later reports are
 * dropped, and the last covers runs that end without a report.
 */
#include "checker/main_mod.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/scratch_directory.h"

namespace {

using MainMod::ExitStatus;

// The window as a plain string: what the run handed over, showed or reported.
struct FakeWindow : MainMod::ReportWindow {
  void ReplaceLog(std::string text) override { log = std::move(text); }
  // The result decides the exit status: with false the run would end as kNotChecked, whatever it
  // had found.
  bool Show() override {
    shown = true;
    return true;
  }
  void ShowFailure(std::string_view text) override { failure = text; }

  std::string log;
  bool shown = false;
  std::string failure;
};

constexpr const char* kStart = "Started.\r\n";
// Begins with a CR LF of its own, which leaves an empty line between the last report and the end
// line.
constexpr const char* kEnd = "\r\nEOF.: OK.\r\n";

std::string Repeat(std::string_view text, std::size_t count) {
  std::string result;
  for (std::size_t i = 0; i < count; ++i) result += text;
  return result;
}

class CheckerRun : public ::testing::Test {
 protected:
  // One run of the program on `listing`, with the module as a new program starts it.
  ExitStatus Check(std::string_view listing, std::string_view commandLine = "listing.bas") {
    // Both variables are globals that outlive a run, and a table makes several runs in one test.
    // Without the reset the numbering would go on: after a case with three coded reports the
    // counter stands at 4, because the end line is counted too, and the next case would start with
    // "Error#5:".
    MainMod::ReportErrorCount = 0;
    MainMod::ReportLineNumber.clear();
    // A fresh window, so that `shown` or `failure` from the case before cannot satisfy or spoil
    // the checks of this one.
    window = FakeWindow();
    // Written even when `commandLine` names another path; the run then never reads it.
    ScratchDirectory::Write("listing.bas", listing);
    return MainMod::Main(commandLine, window);
  }

  ScratchDirectory scratch;
  FakeWindow window;
};

TEST_F(CheckerRun, ReportsEachFaultInItsOrder) {
  const struct {
    const char* name;
    std::string listing;
    std::string report;  // between the start line and the end line
  } kCases[] = {
      {"duplicates first, then falling numbers", "10 A\r\n20 B\r\n15 C\r\n20 D\r\n",
       "Error#1:line 2: line #. [ 20] already exists.\r\n"
       "Error#2:line 4: line #. [ 20] already exists.\r\n"
       "Error#3:line 3: line #.[ 20<< 15] not greater than previous one\r\n"},
      {"only a drop against the line before counts", "10 A\r\n30 B\r\n20 C\r\n25 D\r\n",
       "Error#1:line 3: line #.[ 30<< 20] not greater than previous one\r\n"},
      {"three equal numbers give three reports", "5 A\r\n5 B\r\n5 C\r\n",
       "Error#1:line 1: line #. [ 5] already exists.\r\n"
       "Error#2:line 2: line #. [ 5] already exists.\r\n"
       "Error#3:line 3: line #. [ 5] already exists.\r\n"},
      {"141 characters after trimming", "  10 " + std::string(138, 'A') + "  \r\n",
       "Ligne 10 Trop longue: (141 caractères) [>140]\r\n"},
      {"a tab is a character of the line", "10 " + std::string(137, 'A') + "\t\r\n",
       "Ligne 10 Trop longue: (141 caractères) [>140]\r\n"},
      {"both faults: the long line first", "10 REM '" + std::string(140, 'A') + "\r\n",
       "Ligne 10 Trop longue: (148 caractères) [>140]\r\nLigne 10: [']<>[`]\r\n"},
      {"an apostrophe inside a string", "10 PRINT \"IT'S\"\r\n", "Ligne 10: [']<>[`]\r\n"},
      {"lines of words have the number 0", "PRINT HELLO\r\nGOTO END\r\n",
       "Error#1:line 1: line #. [ 0] already exists.\r\n"
       "Error#2:line 2: line #. [ 0] already exists.\r\n"},
      {"negative and zero numbers", "-5 REM 'A'\r\n0 REM 'B'\r\n-5 C\r\n",
       "Ligne -5: [']<>[`]\r\nLigne 0: [']<>[`]\r\n"
       "Error#1:line 1: line #. [-5] already exists.\r\n"
       "Error#2:line 3: line #. [-5] already exists.\r\n"
       "Error#3:line 3: line #.[ 0<<-5] not greater than previous one\r\n"},
      {"lines without a space get no ordinal", "\r\nREM\r\n   \r\n20 A\r\nEND'\r\n10 B\r\n",
       "Error#1:line 2: line #.[ 20<< 10] not greater than previous one\r\n"},
      {"a CR alone ends a line", "10 A\r20 B\r10 C",
       "Error#1:line 1: line #. [ 10] already exists.\r\n"
       "Error#2:line 3: line #. [ 10] already exists.\r\n"
       "Error#3:line 3: line #.[ 20<< 10] not greater than previous one\r\n"},
      {"an LF alone belongs to the line", "1\n0 A\r\n10 B\n5 C\r\n",
       "Error#1:line 1: line #. [ 10] already exists.\r\n"
       "Error#2:line 2: line #. [ 10] already exists.\r\n"},
      {"UTF-8 characters count one each", "10 " + Repeat("è", 138) + "\r\n20 " + Repeat("è", 137) + "\r\n",
       "Ligne 10 Trop longue: (141 caractères) [>140]\r\n"},
      {"a byte-order mark is no part of the first line",
       "\xEF\xBB\xBF" "10 " + std::string(137, 'A') + "\r\n10 B\r\n",
       "Error#1:line 1: line #. [ 10] already exists.\r\n"
       "Error#2:line 2: line #. [ 10] already exists.\r\n"},
      {"a file that is not UTF-8 counts one character per byte",
       "10 " + Repeat("è", 69) + "\r\n20 \xE9t\xE9\r\n",
       "Ligne 10 Trop longue: (141 caractères) [>140]\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExitStatus::kFinding, Check(c.listing));
    EXPECT_EQ(kStart + c.report + kEnd, window.log);
    EXPECT_TRUE(window.shown);
    EXPECT_EQ("", window.failure);
  }
}

// The near misses. A line without a space is skipped before its length and apostrophes are looked
// at, so 200 letters or "REM'" bring no report. "10 " and 137 letters make exactly 140 characters,
// which is still allowed. With an LF alone, "10 A" and "10 B" are one line and therefore no
// duplicate.
TEST_F(CheckerRun, FindsNothingInASoundListing) {
  const struct {
    const char* name;
    std::string listing;
  } kCases[] = {
      {"an empty listing", ""},
      {"no line with a space", "PRINT\r\n" + std::string(200, 'A') + "\r\nREM'\r\n   \r\n"},
      {"140 characters after trimming", "  10 " + std::string(137, 'A') + "  \r\n"},
      {"rising numbers", "10 A\r\n20 B\r\n30 C"},
      {"an LF alone joins two lines", "10 A\n10 B\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExitStatus::kNoFinding, Check(c.listing));
    // The conversion is needed because two character pointers cannot be added.
    EXPECT_EQ(std::string(kStart) + kEnd, window.log);
    EXPECT_TRUE(window.shown);
  }
}

// Apostrophe lines go into the log through Append, which knows no limit, while coded messages go
// through ReportMessage, which refuses a full log. The log can thus grow past the limit and then
// lacks even its end line.
TEST_F(CheckerRun, DirectLinesCanFillTheLogSoThatLaterReportsAreDropped) {
  std::string listing;
  std::string expected = kStart;
  // 1300 lines of 22 characters and the 10 of the start line make 28610 characters, above the
  // limit of 27585. With fewer than 1254 lines the log would not be full and the coded reports
  // would appear.
  for (int number = 1000; number < 2300; ++number) {
    listing += std::to_string(number) + " REM '\r\n";
    expected += "Ligne " + std::to_string(number) + ": [']<>[`]\r\n";
  }
  listing += "1000 END\r\n";  // a duplicate and a falling number, both dropped without a notice

  EXPECT_EQ(ExitStatus::kFinding, Check(listing));
  EXPECT_EQ(expected, window.log);
  EXPECT_TRUE(window.shown);
  // The start line is never counted, and on a full log ReportMessage returns before it counts the
  // end line.
  EXPECT_EQ(0, MainMod::ReportErrorCount);
}

TEST_F(CheckerRun, CodedReportsStopWhereTheLogIsFullAsIfEachHadBeenTried) {
  // 10, 5, 10, 5...: every line a duplicate, every second one a falling number; far more than fit.
  std::string listing;
  std::vector<std::int32_t> numbers;
  // A duplicate report takes at least 46 characters with its prefix, so 1200 of them need about
  // twice the room the log has.
  for (int k = 0; k < 1200; ++k) {
    numbers.push_back(k % 2 == 0 ? 10 : 5);
    listing += std::to_string(numbers.back()) + " A\r\n";
  }
  // The rule itself: every report offered to the log in its order, the log dropping what does not fit.
  MainMod::ReportErrorCount = 0;
  // Built with the same global counter and line number that the run uses, so it has to be finished
  // before Check is called.
  MainMod::ReportLog expected;
  MainMod::ReportMessage(expected, 0, "");
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    MainMod::ReportLineNumber = std::to_string(i + 1);
    MainMod::ReportMessage(expected, 9, numbers[i] == 10 ? " 10" : " 5");
  }
  // A pass of its own after all duplicates, as in the run; mixing the two would change the
  // numbering and the point where the log overflows.
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    if (numbers[i - 1] <= numbers[i]) continue;
    MainMod::ReportLineNumber = std::to_string(i + 1);
    MainMod::ReportMessage(expected, 7, " 10<< 5");
  }
  MainMod::ReportMessage(expected, 1, "");
  // Saved now because Check sets the counter back to 0 before its run.
  const std::int32_t expectedCount = MainMod::ReportErrorCount;

  EXPECT_EQ(ExitStatus::kFinding, Check(listing));
  EXPECT_EQ(expected.Text(), window.log);
  // Equal logs alone would not prove that the limit was reached; the notice does.
  EXPECT_NE(std::string::npos, window.log.find("Too many errors !"));
  EXPECT_EQ(expectedCount, MainMod::ReportErrorCount);
}

TEST_F(CheckerRun, TakesThePathWithoutItsDoubleQuotes) {
  ScratchDirectory::Write("my listing.bas", "10 A\r\n10 B\r\n");
  // Calls Main without the fixture's reset, so the error numbers depend on what ran before. That
  // is why only a fragment of the log is looked for below.
  EXPECT_EQ(ExitStatus::kFinding, MainMod::Main("\"my listing.bas\"", window));
  EXPECT_TRUE(window.shown);
  EXPECT_NE(std::string::npos, window.log.find("already exists"));
}

TEST_F(CheckerRun, EndsWithAnErrorBoxAndNoReportWhenTheListingCannotBeChecked) {
  // Gives the run a path that exists but is not a plain file.
  std::filesystem::create_directory("folder");
  const struct {
    const char* name;
    std::string listing;
    std::string commandLine;
    std::string failure;
  } kCases[] = {
      {"an empty command line", "", "", "Could not open the listing: the command line names no file."},
      {"only double quotes", "", "\"\"", "Could not open the listing: the command line names no file."},
      {"no such file", "", "none.bas", "Could not open the listing \"none.bas\": No such file or directory."},
      {"a folder", "", "folder", "Could not open the listing \"folder\": Is a directory."},
      {"a line number above the range", "10 A\r\n\r\n2147483648 PRINT \"X\"\r\n", "listing.bas",
       "The line number of line 3 of the listing lies outside the range -2147483648 to 2147483647:\r\n"
       "2147483648 PRINT \"X\""},
      {"a line number below the range, in Windows-1252", "  -3E10 PRINT \"\xE9t\xE9\"  \r", "listing.bas",
       "The line number of line 1 of the listing lies outside the range -2147483648 to 2147483647:\r\n"
       "-3E10 PRINT \"été\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExitStatus::kNotChecked, Check(c.listing, c.commandLine));
    EXPECT_EQ(c.failure, window.failure);
    EXPECT_FALSE(window.shown);
    // Stays empty even when earlier lines were read without trouble, since the log reaches the
    // window only after the last pass.
    EXPECT_EQ("", window.log);
  }
}

}  // namespace
