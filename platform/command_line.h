#pragma once

#include <string>
#include <string_view>

namespace platform {

/// The text after the program name. On Windows it is the system's own command line, as UTF-8, after
/// the program name and the blanks that follow it (`argc` and `argv` are not used), so that a path
/// in quotes comes back exactly as it was given. Elsewhere it is rebuilt from the arguments joined
/// by single spaces, so that a quoted path with spaces comes back as the path and two words come
/// back as one text.
std::string CommandLineText(int argc, const char* const* argv);

/// What follows the program name in a whole command line: the name is quoted (up to the next double
/// quote) or runs up to the first blank, and the blanks after it are skipped too.
std::string_view TextAfterProgramName(std::string_view commandLine);

/// `text` with every double quote (code 34) removed; everything else stays in its order.
std::string WithoutDoubleQuotes(std::string_view text);

}  // namespace platform
