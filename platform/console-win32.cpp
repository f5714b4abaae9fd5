#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/wide_text-win32.h"

namespace platform {

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 1; arguments != nullptr && i < count; ++i) result.push_back(WideToUtf8(arguments[i]));
  LocalFree(arguments);
  return result;
}

void SetStandardOutputBinary() { _setmode(_fileno(stdout), _O_BINARY); }

std::string_view NativeLineEnd() { return "\r\n"; }

}  // namespace platform
