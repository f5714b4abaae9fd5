#include "checker/main_mod.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "checker/line_number.h"
#include "checker/listing.h"
#include "platform/beep.h"
#include "platform/command_line.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"

namespace MainMod {
namespace {

// A line of more characters than this is too long.
constexpr std::size_t kLongLineLimit = 140;

// A failure that ends the run before any report is shown; `what` tells the user what failed.
struct RunFailure {
  std::string what;
};

// What reading the listing leaves for the passes after it.
struct NumberedLines {
  std::vector<std::int32_t> numbers;  // in file order: index k is ordinal k + 1
  bool anyLineFault = false;          // a long line or an apostrophe
};

// A zero or positive number gets a leading blank where a negative one has its "-", as BASIC prints.
std::string SignedNumberText(std::int32_t number) {
  std::string text = std::to_string(number);
  if (number >= 0) text.insert(0, 1, ' ');
  return text;
}

platform::Bytes OpenListing(const std::string& path) {
  if (path.empty()) throw RunFailure{"Could not open the listing: the command line names no file."};
  errno = 0;  // a failed open or read leaves its reason here
  std::optional<platform::Bytes> bytes = platform::ReadWholeFile(path);
  if (!bytes) {
    const int error = errno;
    throw RunFailure{"Could not open the listing \"" + path +
                     "\": " + (error != 0 ? std::strerror(error) : "it is not a plain file") + "."};
  }
  return std::move(*bytes);
}

std::string OutOfRangeText(const Listing& listing, std::string_view line) {
  return "The line number of line " + std::to_string(listing.LinesRead()) +
         " of the listing lies outside the range -2147483648 to 2147483647:\r\n" + listing.ToUtf8(line);
}

// Opens the listing and, once it is open, starts the log with the start line. Then reads every line,
// keeps the number of each numbered line and writes the long-line and apostrophe lines straight into
// the log. The listing's bytes are gone when it returns.
NumberedLines ReadNumberedLines(const std::string& path, ReportLog& log) {
  const platform::Bytes bytes = OpenListing(path);
  ReportMessage(log, 0, "");
  Listing listing(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  NumberedLines result;
  while (!listing.AtEnd()) {
    const std::string_view line = platform::TrimSpaces(listing.ReadLine());
    if (line.find(' ') == std::string_view::npos) continue;
    const std::optional<std::int32_t> number = ReadLineNumber(line);
    if (!number) throw RunFailure{OutOfRangeText(listing, line)};
    result.numbers.push_back(*number);

    // A line of no more bytes than the limit cannot hold more characters: counting is skipped.
    const std::size_t characters = line.size() > kLongLineLimit ? listing.CharacterCount(line) : 0;
    if (characters > kLongLineLimit) {
      log.Append("Ligne " + std::to_string(*number) + " Trop longue: (" + std::to_string(characters) +
                 " caractères) [>140]\r\n");
      result.anyLineFault = true;
    }
    if (line.find('\'') != std::string_view::npos) {
      log.Append("Ligne " + std::to_string(*number) + ": [']<>[`]\r\n");
      result.anyLineFault = true;
    }
  }
  return result;
}

// Reports, in ascending order of ordinals, each numbered line whose number stands on another
// numbered line too. Sorting (number, index) pairs finds them without comparing every pair of lines.
bool ReportDuplicates(const std::vector<std::int32_t>& numbers, ReportLog& log) {
  std::vector<std::pair<std::int32_t, std::size_t>> byNumber;
  byNumber.reserve(numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) byNumber.emplace_back(numbers[i], i);
  std::sort(byNumber.begin(), byNumber.end());

  std::vector<bool> duplicated(numbers.size());
  for (std::size_t k = 1; k < byNumber.size(); ++k) {
    if (byNumber[k].first == byNumber[k - 1].first) {
      duplicated[byNumber[k].second] = true;
      duplicated[byNumber[k - 1].second] = true;
    }
  }

  bool found = false;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (!duplicated[i]) continue;
    found = true;
    ReportLineNumber = std::to_string(i + 1);
    ReportMessage(log, 9, SignedNumberText(numbers[i]));
  }
  return found;
}

// Reports each numbered line whose number is smaller than that of the numbered line before it.
bool ReportFallingNumbers(const std::vector<std::int32_t>& numbers, ReportLog& log) {
  bool found = false;
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    if (numbers[i - 1] <= numbers[i]) continue;
    found = true;
    ReportLineNumber = std::to_string(i + 1);
    ReportMessage(log, 7, SignedNumberText(numbers[i - 1]) + "<<" + SignedNumberText(numbers[i]));
  }
  return found;
}

ExitStatus Check(const std::string& path, ReportWindow& window) {
  ReportLog log;
  const NumberedLines lines = ReadNumberedLines(path, log);
  const bool duplicates = ReportDuplicates(lines.numbers, log);
  const bool falling = ReportFallingNumbers(lines.numbers, log);
  platform::Beep();
  ReportMessage(log, 1, "");

  window.ReplaceLog(log.TakeText());
  if (!window.Show()) return ExitStatus::kNotChecked;
  return lines.anyLineFault || duplicates || falling ? ExitStatus::kFinding : ExitStatus::kNoFinding;
}

}  // namespace

ExitStatus Main(std::string_view commandLine, ReportWindow& window) {
  try {
    return Check(platform::WithoutDoubleQuotes(commandLine), window);
  } catch (const RunFailure& failure) {
    window.ShowFailure(failure.what);
    return ExitStatus::kNotChecked;
  }
}

}  // namespace MainMod
