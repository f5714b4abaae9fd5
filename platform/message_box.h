#pragma once

#include <string_view>

namespace platform {

/// Shows a modal message box with the error icon, `title`, `text` (lines end with CR LF) and one OK
/// button, and returns when it is closed (MessageBoxW on Windows). Without a display, or when the
/// window module cannot be loaded, writes the title and then each line of the text to standard error
/// instead.
void ShowErrorBox(std::string_view title, std::string_view text);

/// Writes `title` and each line of `text` to standard error, one line each (UTF-8).
void WriteBoxToStandardError(std::string_view title, std::string_view text);

/// Reports an error that no handler took: a short message on standard error; on Windows, where a
/// windowed program has no console, in an error box titled `programName`.
void ReportUnhandledError(std::string_view programName, std::string_view what);

}  // namespace platform
