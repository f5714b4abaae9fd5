#pragma once

// The program works in UTF-8; the system's calls take UTF-16, and a few take the ANSI code page.
#include <string>
#include <string_view>

namespace platform {

/// `utf8` in UTF-16, for the system's wide calls.
std::wstring Utf8ToWide(std::string_view utf8);

/// `wide` in UTF-8.
std::string WideToUtf8(std::wstring_view wide);

/// `wide` in the system's ANSI code page, with '?' for each character that code page lacks
/// (never a look-alike); `exact` tells whether every character had its own form.
std::string WideToAnsi(std::wstring_view wide, bool& exact);

/// `ansi`, text in the system's ANSI code page, in UTF-16.
std::wstring AnsiToWide(std::string_view ansi);

}  // namespace platform
