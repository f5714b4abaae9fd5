#include "checker/main_mod.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "checker/duplicate_numbers.h"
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

RunFailure CannotRead(const std::string& path, int error) {
  return RunFailure{"Could not open the listing \"" + path +
                    "\": " + (error != 0 ? std::strerror(error) : "it is not a plain file") + "."};
}

void OpenListing(const std::string& path, platform::InputFile& file) {
  if (path.empty()) throw RunFailure{"Could not open the listing: the command line names no file."};
  errno = 0;  // a failed open leaves its reason here
  if (!file.Open(path)) throw CannotRead(path, errno);
}

std::string OutOfRangeText(Listing& listing, std::string_view line) {
  return "The line number of line " + std::to_string(listing.LinesRead()) +
         " of the listing lies outside the range -2147483648 to 2147483647:\r\n" + listing.ToUtf8(line);
}

// Appends "Ligne " + `number` + `rest` to the log, as the long-line and apostrophe lines read. Made on
// the stack, without a string of its own: a long listing may have a fault on every line.
void AppendLineFault(ReportLog& log, std::int32_t number, std::string_view rest) {
  constexpr std::string_view kStart = "Ligne ";
  constexpr std::size_t kRestRoom = 64;  // the long-line text with a count of 20 digits fits
  char text[kStart.size() + 11 + kRestRoom];  // 11 characters for "-2147483648"
  if (rest.size() > kRestRoom) {
    log.Append(std::string(kStart) + std::to_string(number) + std::string(rest));
    return;
  }
  char* end = std::copy(kStart.begin(), kStart.end(), text);
  end = std::to_chars(end, end + 11, number).ptr;
  end = std::copy(rest.begin(), rest.end(), end);
  log.Append(std::string_view(text, static_cast<std::size_t>(end - text)));
}

// Reads every line, keeps the number of each numbered line and writes the long-line and apostrophe
// lines straight into the log.
NumberedLines ReadNumberedLines(Listing& listing, ReportLog& log) {
  NumberedLines result;
  while (!listing.AtEnd()) {
    const ListingLine read = listing.ReadLine();
    const std::string_view line = platform::TrimSpaces(read.text);
    std::optional<std::int32_t> number = ReadPlainLineNumber(line);  // the usual line, at once
    if (!number) {
      if (line.find(' ') == std::string_view::npos) continue;
      number = ReadLineNumber(line);
      if (!number) throw RunFailure{OutOfRangeText(listing, line)};
    }
    result.numbers.push_back(*number);

    // A line of no more bytes than the limit cannot hold more characters: counting is skipped.
    const std::size_t characters = line.size() > kLongLineLimit ? listing.CharacterCount(line) : 0;
    if (characters > kLongLineLimit) {
      const std::string count = std::to_string(characters);
      AppendLineFault(log, *number, " Trop longue: (" + count + " caractères) [>140]\r\n");
      result.anyLineFault = true;
    }
    if (read.hasApostrophe) {
      AppendLineFault(log, *number, ": [']<>[`]\r\n");
      result.anyLineFault = true;
    }
  }
  return result;
}

// Opens the listing and, once it is open, starts the log with the start line; then reads it.
NumberedLines ReadListing(const std::string& path, ReportLog& log) {
  platform::InputFile file;
  OpenListing(path, file);
  try {
    Listing listing(file);
    ReportMessage(log, 0, "");
    return ReadNumberedLines(listing, log);
  } catch (const ListingReadFailure& failure) {
    throw CannotRead(path, failure.error);
  }
}

// Reports, in ascending order of ordinals, each numbered line whose number stands on another
// numbered line too, until the log is full.
bool ReportDuplicates(const std::vector<std::int32_t>& numbers, ReportLog& log) {
  const std::vector<std::size_t> duplicated = DuplicatedIndexes(numbers);
  for (const std::size_t i : duplicated) {
    if (IsFull(log)) break;
    ReportLineNumber = std::to_string(i + 1);
    ReportMessage(log, 9, SignedNumberText(numbers[i]));
  }
  return !duplicated.empty();
}

// Reports each numbered line whose number is smaller than that of the numbered line before it,
// until the log is full.
bool ReportFallingNumbers(const std::vector<std::int32_t>& numbers, ReportLog& log) {
  bool found = false;
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    if (numbers[i - 1] <= numbers[i]) continue;
    found = true;
    if (IsFull(log)) break;
    ReportLineNumber = std::to_string(i + 1);
    ReportMessage(log, 7, SignedNumberText(numbers[i - 1]) + "<<" + SignedNumberText(numbers[i]));
  }
  return found;
}

ExitStatus Check(const std::string& path, ReportWindow& window) {
  ReportLog log;
  const NumberedLines lines = ReadListing(path, log);
  // Only the long-line and apostrophe lines can have filled the log by now: the finding is made, and
  // a full log takes no report of the passes below.
  const bool room = !IsFull(log);
  const bool duplicates = room && ReportDuplicates(lines.numbers, log);
  const bool falling = room && ReportFallingNumbers(lines.numbers, log);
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
