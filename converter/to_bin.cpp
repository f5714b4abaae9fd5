/*
 * Turns a command line into one conversion and an exit status. RunProgram calls Main and reports
 * what escapes it; Main resolves the path, checks that it is a plain file and hands over to
 * ConvertListing. InputPath is shared state that must be set before ConvertListing, which is
 * passed only the profile.
 */
#include "converter/to_bin.h"

#include <exception>

#include "converter/convert_listing.h"
#include "platform/command_line.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "tape/image_names.h"

namespace ToBin {
namespace {

// The long form is sought in a buffer of this many characters, terminating zero included.
constexpr std::size_t kLongPathBufferLength = 255;

ExitStatus ShowUsageBox(const MachineProfile& profile) {
  std::string text(profile.usageLine1);
  text += "\r\n";
  text += profile.usageLine2;
  platform::ShowErrorBox(kBoxTitle, text);
  return ExitStatus::kUsageBoxShown;
}

}  // namespace

std::string InputPath;

int RunProgram(const MachineProfile& profile, int argc, char** argv) {
  try {
    return static_cast<int>(Main(profile, platform::CommandLineText(argc, argv)));
  } catch (const std::exception& error) {
    // The argument count can be 0, so argv[0] is read only after checking it.
    platform::ReportUnhandledError(argc > 0 ? argv[0] : "converter", error.what());
    return static_cast<int>(ExitStatus::kUnexpectedError);
  }
}

ExitStatus Main(const MachineProfile& profile, std::string_view commandLine) {
  // Resolved outside the try block below, so an error here reaches RunProgram and not the usage
  // box.
  InputPath = GetArgumentPath(commandLine);
  if (platform::TrimSpaces(InputPath).empty()) return ShowUsageBox(profile);

  // The usage handler: every run-time error from here on that the write guard does not take.
  try {
    // Only the copy being tested is trimmed; InputPath keeps its outer spaces.
    if (!platform::IsPlainFile(std::string(platform::TrimSpaces(InputPath)))) return ShowUsageBox(profile);
    return ConvertListing(profile) == ConversionOutcome::kImageWritten
               ? ExitStatus::kImageWritten
               : ExitStatus::kLockedFileBoxShown;
  } catch (const std::exception&) {
    // An exception thrown while this box is shown leaves Main and ends in RunProgram.
    return ShowUsageBox(profile);
  }
}

std::string GetArgumentPath(std::string_view commandLine) {
  if (commandLine.empty()) return {};
  return LongPathName(platform::WithoutDoubleQuotes(commandLine));
}

std::string LongPathName(const std::string& path) {
  return platform::LongPathForm(path, kLongPathBufferLength);
}

std::string FileNamePart(std::string& path) {
  path = LongPathName(path);
  return std::string(tape::FileNamePart(path));
}

}  // namespace ToBin
