#pragma once

#include <string>
#include <string_view>

namespace platform {

/// The text after the program name, rebuilt from the arguments joined by single spaces, so that a
/// quoted path with spaces comes back as the path and two words come back as one text.
std::string CommandLineText(int argc, const char* const* argv);

/// `text` with every double quote (code 34) removed; everything else stays in its order.
std::string WithoutDoubleQuotes(std::string_view text);

}  // namespace platform
