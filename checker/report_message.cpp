#include <cstddef>
#include <string>

#include "checker/main_mod.h"
#include "platform/text_encoding.h"

namespace MainMod {
namespace {

// A log of this many characters takes nothing more; a message must leave it shorter than that.
constexpr std::size_t kLogLimit = 27585;
// The "Error#" prefix goes only onto a log of at most this many characters.
constexpr std::size_t kPrefixLimit = 27568;

constexpr std::string_view kTooManyErrors = "Too many errors !\r\n";

// The codes with a text. A message about a line reads "line " + ReportLineNumber + before + detail +
// after; any other message is `before` alone. Codes missing here have no text.
struct MessageRow {
  std::uint8_t code;
  bool aboutLine;
  std::string_view before;
  std::string_view after;
};

constexpr MessageRow kMessages[] = {
    {0, false, "Started.\r\n", ""},
    {1, false, "\r\nEOF.: OK.\r\n", ""},
    {5, false, "Could not open input file.\r\n", ""},
    {6, true, ": missing line number [", "]\r\n"},
    {7, true, ": line #.[", "] not greater than previous one\r\n"},
    {9, true, ": line #. [", "] already exists.\r\n"},
    {21, false, "Failed : File error, can't open this file.\r\n", ""},
};

std::string MessageText(std::uint8_t code, std::string_view detail) {
  for (const MessageRow& row : kMessages) {
    if (row.code != code) continue;
    if (!row.aboutLine) return std::string(row.before);
    std::string text = "line " + ReportLineNumber;
    text += row.before;
    text += detail;
    text += row.after;
    return text;
  }
  return {};
}

}  // namespace

std::string ReportLineNumber;
std::int32_t ReportErrorCount = 0;

bool IsFull(const ReportLog& log) { return log.Length() >= kLogLimit; }

void ReportMessage(ReportLog& log, std::uint8_t code, std::string_view detail) {
  if (IsFull(log)) return;

  // The start line and code 20 are not counted; the end line (code 1) is counted but not prefixed.
  if (code != 0 && code != 20) {
    ++ReportErrorCount;
    if (code > 1 && log.Length() <= kPrefixLimit) {
      log.Append("Error#" + std::to_string(ReportErrorCount) + ":");
    }
  }

  const std::string message = MessageText(code, detail);
  const std::size_t messageLength = platform::CharacterCount(message);
  if (log.Length() + messageLength >= kLogLimit && log.Length() < kLogLimit) {
    log.Append(kTooManyErrors);
  }
  if (log.Length() + messageLength < kLogLimit) log.Append(message);
}

}  // namespace MainMod
