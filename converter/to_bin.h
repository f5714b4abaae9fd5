#pragma once

#include <string>
#include <string_view>

#include "converter/exit_status.h"
#include "converter/machine_profile.h"

namespace ToBin {

/// The command-line path, quote characters removed, in its long form, untrimmed. Set once by Main.
extern std::string InputPath;

/// The whole program: Main on the command line, and the report of an error that no handler took.
/// Returns the exit status.
int RunProgram(const MachineProfile& profile, int argc, char** argv);

/// Runs one conversion for `profile` from the command-line text after the program name.
ExitStatus Main(const MachineProfile& profile, std::string_view commandLine);

/// The path on the command line without quote characters, in its long form; empty when the command
/// line is empty or names nothing that exists.
std::string GetArgumentPath(std::string_view commandLine);

/// The long form of `path`; empty when it names nothing or would hold 255 characters or more.
std::string LongPathName(const std::string& path);

/// Replaces `path` by its long form, then returns the text after its last separator ('\' or '/'),
/// trimmed; a text without any separator comes back whole and untrimmed.
std::string FileNamePart(std::string& path);

}  // namespace ToBin
