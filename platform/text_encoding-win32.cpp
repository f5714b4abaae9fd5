/*
 * Goes through UTF-16, so that Windows applies its own case rules and code page.
 */
#include "platform/text_encoding.h"

#include <windows.h>

#include "platform/wide_text-win32.h"

namespace platform {

std::string UpperCaseText(std::string_view utf8) {
  std::wstring wide = Utf8ToWide(utf8);
  // Converts in place, leaving the length unchanged.
  if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return WideToUtf8(wide);
}

std::string ToAnsiCodePage(std::string_view utf8) {
  bool exact;
  return WideToAnsi(Utf8ToWide(utf8), exact);
}

}  // namespace platform
