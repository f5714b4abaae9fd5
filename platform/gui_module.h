#pragma once

// The contract between the programs and the message-box module, which alone links Qt.
namespace platform {

inline constexpr const char* kMessageBoxModuleFile = "libk7kit_message_box.so";
inline constexpr const char* kInstalledModuleFolder = "lib/k7kit/";  // relative to the prefix
inline constexpr const char* kShowErrorBoxSymbol = "ShowQtErrorBox";

/// Shows the box and returns 1 once it is closed; 0 when no box could be shown.
using ShowErrorBoxFunction = int(const char* title, const char* text);

}  // namespace platform
