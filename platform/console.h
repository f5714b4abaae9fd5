#pragma once

// What a console program needs of the system: its arguments, and standard output as bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The arguments after the program name, as UTF-8 (on Windows read from the system's wide command
/// line, which the C runtime would give in the ANSI code page, with each wildcard pattern replaced
/// by the names it matches, as a shell elsewhere does).
std::vector<std::string> ProgramArguments(int argc, char** argv);
/// The same with every wildcard pattern kept as typed, for a program whose operands are not all
/// file names: it expands those that are with ExpandedFileNames.
std::vector<std::string> ProgramArgumentsAsTyped(int argc, char** argv);
/// The names that `argument`, a wildcard pattern (with * or ?), matches on Windows, in order; elsewhere,
/// where the shell has expanded it, and for a pattern that matches nothing, `argument` itself.
std::vector<std::string> ExpandedFileNames(const std::string& argument);

/// Makes standard output take bytes as they are: on Windows the C runtime would otherwise write
/// each LF as CR LF.
void SetStandardOutputBinary();

/// True when standard input is a terminal (a console on Windows), where a user would type.
bool StandardInputIsTerminal();

/// How a line of a text file ends on this system: CR LF on Windows, LF elsewhere.
std::string_view NativeLineEnd();

}  // namespace platform
