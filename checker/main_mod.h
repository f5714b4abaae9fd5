#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "checker/report_log.h"
#include "checker/report_window.h"

// The checker's module: the run that checks a listing, its report log and three number helpers.
namespace MainMod {

/// How a check ends, as the program's exit status.
enum class ExitStatus : int {
  kNoFinding = 0,  // no long line, apostrophe, duplicate or falling line number
  kFinding = 1,    // at least one of them, whether or not the log had room for its report
  kNotChecked = 2, // the listing could not be opened, or a line number is out of range
};

/// The ordinal of the numbered line that the next message of code 6, 7 or 9 names, in decimal.
extern std::string ReportLineNumber;
/// The number of counted messages so far; only ReportMessage changes it.
extern std::int32_t ReportErrorCount;

/// Checks the listing that `commandLine` names (double quotes dropped), hands the finished log to
/// `window` and shows it. On a failure tells the user through `window` and shows no report.
ExitStatus Main(std::string_view commandLine, ReportWindow& window);

/// Appends the message of `code` (with `detail` for codes 6, 7 and 9) to `log`, with its "Error#"
/// prefix and within the log's length limits; a message that no longer fits brings a notice.
void ReportMessage(ReportLog& log, std::uint8_t code, std::string_view detail);
/// True when `log` takes no more from ReportMessage, which then changes nothing, not even the count.
bool IsFull(const ReportLog& log);

/// Two upper-case hexadecimal digits of the low byte of `value`, which is left holding that byte.
std::string HexByte(std::int32_t& value);
/// Four hexadecimal digits of a value of 0 or more (of its low 16 bits from 65536 on); "000" and
/// eight digits for a negative value. `value` is only read.
std::string HexWord(const std::int32_t& value);
/// The low eight bits of `value` in reverse order.
std::uint8_t MirrorByte(std::int64_t value);

}  // namespace MainMod
