#pragma once

// The GUI module, libk7kit_gui.so: the only code of the programs that links Qt (its message box and
// lumivet's report window), loaded only when something must be shown, so that every other run maps
// no GUI or X library. It sits beside the executable in a build tree, and in lib/k7kit/ beside bin/
// once installed. Its entry points are C functions, found by name.
namespace platform {

inline constexpr const char* kGuiModuleFile = "libk7kit_gui.so";
inline constexpr const char* kInstalledModuleFolder = "lib/k7kit/";  // relative to the prefix

/// The entry point `symbol` of the GUI module, which the first call loads; null when the module or
/// the entry point cannot be found. The module stays loaded: Qt does not survive being unloaded.
void* GuiEntryPoint(const char* symbol);

/// The error box: shows it and returns 1 once it is closed; 0 when no box could be shown.
inline constexpr const char* kShowErrorBoxSymbol = "k7kit_ShowErrorBox";
using ShowErrorBoxFunction = int(const char* title, const char* text);

}  // namespace platform
