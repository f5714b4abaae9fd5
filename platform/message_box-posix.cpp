/*
 * Tries the GUI module only when there is a display, and falls back to standard error when the box
 * could not be shown.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <string>

#include "platform/display.h"
#include "platform/gui_module.h"

namespace platform {
namespace {

bool ShowThroughModule(std::string_view title, std::string_view text) {
  auto* show = reinterpret_cast<ShowErrorBoxFunction*>(GuiEntryPoint(kShowErrorBoxSymbol));
  // The copies give the C function terminated strings and live until it returns.
  return show != nullptr && show(std::string(title).c_str(), std::string(text).c_str()) != 0;
}

}  // namespace

void ShowErrorBox(std::string_view title, std::string_view text) {
  if (HasDisplay() && ShowThroughModule(title, text)) return;
  WriteBoxToStandardError(title, text);
}

void ReportUnhandledError(std::string_view programName, std::string_view what) {
  // The precision bounds each view, which need not end in a null.
  std::fprintf(stderr, "%.*s: unexpected error: %.*s\n", static_cast<int>(programName.size()),
               programName.data(), static_cast<int>(what.size()), what.data());
}

}  // namespace platform
