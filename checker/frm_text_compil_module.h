#pragma once

#include <cstddef>

// The report window's entry point in the GUI module (platform/gui_module.h), which alone links Qt.
namespace MainMod {

inline constexpr const char* kRunReportWindowSymbol = "k7kit_RunReportWindow";
/// Shows the report window holding the `size` bytes of `log` (UTF-8, lines end with CR LF), and
/// returns once the user has closed it.
using RunReportWindowFunction = void(const char* log, std::size_t size);

}  // namespace MainMod
