#include "platform/command_line.h"

#include <windows.h>

#include "platform/wide_text-win32.h"

namespace platform {

std::string CommandLineText(int, const char* const*) {
  // The arguments the C runtime splits off have lost their quotes; the system keeps the line whole.
  return std::string(TextAfterProgramName(WideToUtf8(GetCommandLineW())));
}

}  // namespace platform
