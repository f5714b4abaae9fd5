#include "platform/message_box.h"

#include <windows.h>

#include <string>

#include "platform/wide_text-win32.h"

namespace platform {

void ShowErrorBox(std::string_view title, std::string_view text) {
  MessageBoxW(nullptr, Utf8ToWide(text).c_str(), Utf8ToWide(title).c_str(), MB_ICONERROR | MB_OK);
}

void ReportUnhandledError(std::string_view programName, std::string_view what) {
  // A windowed program has no console to write to.
  ShowErrorBox(programName, "unexpected error: " + std::string(what));
}

}  // namespace platform
