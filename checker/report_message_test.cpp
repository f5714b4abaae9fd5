/*
 * Checks ReportMessage and IsFull directly, without a listing or a window. The cases set the
 * global counter and line number, fill a log to a chosen length and then compare the text and, in
 * the table, the count after the calls. Most of the table probes the two limits, 27568 characters
 * for the prefix and 27585 for the log, from both sides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checker/main_mod.h"

namespace {

using MainMod::ReportLog;

struct Call {
  std::uint8_t code;
  std::string lineNumber;  // ReportLineNumber at the call
  std::string detail;
};

std::string Letters(std::size_t count) { return std::string(count, 'x'); }

// Each letter is two bytes in UTF-8, so the text is twice as long in bytes as in characters.
std::string Accents(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "è";
  return text;
}

const Call kDuplicate = {9, "2", " 20"};  // 39 characters: "line 2: line #. [ 20] already exists." CR LF
// 136 characters. In the last case of the table 27500 + 8 for the prefix + 136 passes the limit,
// so the notice comes and leaves 27527. The start line still fits, and the next long message
// brings the notice again.
const Call kLongDuplicate = {9, "2", std::string(100, '9')};

// A message must leave the log below 27585. With 27537 characters, the prefix of 8 and the message
// of 39 make 27584 and fit; with one more they make 27585, and the notice follows the prefix
// already written.
TEST(ReportMessage, AppendsCodedMessagesWithinTheLogLimits) {
  const struct {
    const char* name;
    std::string log;  // before the calls
    std::int32_t count;
    std::vector<Call> calls;
    std::string appended;
    std::int32_t countAfter;
  } kCases[] = {
      {"start line, not counted", "", 0, {{0, "", ""}}, "Started.\r\n", 0},
      {"end line, counted but not prefixed", "", 0, {{1, "", ""}}, "\r\nEOF.: OK.\r\n", 1},
      {"code 20 changes nothing", "", 0, {{20, "", ""}}, "", 0},
      {"a code without text leaves its prefix to the next text",
       "", 0, {{8, "", ""}, {5, "", ""}}, "Error#1:Error#2:Could not open input file.\r\n", 2},
      {"the counter counts calls, prefixed or not", "", 0, {{1, "", ""}, {21, "", ""}},
       "\r\nEOF.: OK.\r\nError#2:Failed : File error, can't open this file.\r\n", 2},
      {"the texts about a line", "", 41,
       {{6, "3", "X"}, {7, "4", " 20<< 15"}, kDuplicate},
       "Error#42:line 3: missing line number [X]\r\n"
       "Error#43:line 4: line #.[ 20<< 15] not greater than previous one\r\n"
       "Error#44:line 2: line #. [ 20] already exists.\r\n",
       44},
      // The prefix has a limit of its own.
      {"27568 characters take the prefix", Letters(27568), 0, {{2, "", ""}}, "Error#1:", 1},
      {"27569 characters do not, but are counted", Letters(27569), 0, {{2, "", ""}}, "", 1},
      {"27569 characters still take an unprefixed message that fits", Letters(27569), 0, {{1, "", ""}},
       "\r\nEOF.: OK.\r\n", 1},
      // Log and message together must stay below 27585 characters.
      {"27584 together: appended", Letters(27574), 0, {{0, "", ""}}, "Started.\r\n", 0},
      {"27585 together: the notice instead", Letters(27575), 0, {{0, "", ""}}, "Too many errors !\r\n", 0},
      {"prefix and message of 27584 together", Letters(27537), 0, {kDuplicate},
       "Error#1:line 2: line #. [ 20] already exists.\r\n", 1},
      {"prefix and notice share a line", Letters(27538), 0, {kDuplicate}, "Error#1:Too many errors !\r\n", 1},
      {"the length is counted in characters", Accents(27574), 0, {{0, "", ""}}, "Started.\r\n", 0},
      // A full log takes nothing at all.
      {"27585 characters take nothing", Letters(27585), 5, {kDuplicate, {1, "", ""}}, "", 5},
      {"more than 27585 characters take nothing", Letters(30000), 5, {{0, "", ""}}, "", 5},
      {"after a notice a shorter message still fits, and a later overflow brings the notice again",
       Letters(27500), 0, {kLongDuplicate, {0, "", ""}, kLongDuplicate},
       "Error#1:Too many errors !\r\nStarted.\r\nError#2:Too many errors !\r\n", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MainMod::ReportErrorCount = c.count;
    ReportLog log;
    // Append checks no limit, which is how a log of 30000 characters can be set up.
    log.Append(c.log);
    for (const Call& call : c.calls) {
      // ReportMessage reads this global while it builds the text, so it has to be set before each
      // call.
      MainMod::ReportLineNumber = call.lineNumber;
      MainMod::ReportMessage(log, call.code, call.detail);
    }
    EXPECT_EQ(c.log + c.appended, log.Text());
    EXPECT_EQ(c.countAfter, MainMod::ReportErrorCount);
  }
}

// At 27584 characters a call is still counted and can still bring the notice; from 27585 on it
// returns at once.
TEST(ReportMessage, ALogIsFullFrom27585Characters) {
  ReportLog log;
  log.Append(Letters(27584));
  EXPECT_FALSE(MainMod::IsFull(log));
  log.Append("è");  // counted in characters
  EXPECT_TRUE(MainMod::IsFull(log));
}

TEST(ReportMessage, CodesWithoutTextAppendThePrefixAlone) {
  // An int, because a std::uint8_t could never exceed 255 and the loop would not end.
  for (int code = 2; code <= 255; ++code) {
    // These codes have a text, except 20, which gets neither a count nor a prefix.
    if (code == 5 || code == 6 || code == 7 || code == 9 || code == 20 || code == 21) continue;
    SCOPED_TRACE(code);
    MainMod::ReportErrorCount = 0;
    ReportLog log;
    MainMod::ReportMessage(log, static_cast<std::uint8_t>(code), "ignored");
    EXPECT_EQ("Error#1:", log.Text());
  }
}

}  // namespace
