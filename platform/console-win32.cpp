#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>

#include "platform/wide_text-win32.h"

namespace platform {
namespace {

// The names that `pattern` (with * or ?) matches, in order, each with the folder as typed before
// it; none when nothing matches. On Windows the program expands wildcards, not the shell.
std::vector<std::string> Expanded(const std::wstring& pattern) {
  const std::size_t nameStart = pattern.find_last_of(L"\\/:") + 1;  // 0 when there is no folder
  const std::wstring folder = pattern.substr(0, nameStart);
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(WideToUtf8(folder + found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> result;
  for (const std::string& argument : ProgramArgumentsAsTyped(argc, argv)) {
    const std::vector<std::string> names = ExpandedFileNames(argument);
    result.insert(result.end(), names.begin(), names.end());
  }
  return result;
}

std::vector<std::string> ProgramArgumentsAsTyped(int, char**) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 1; arguments != nullptr && i < count; ++i) result.push_back(WideToUtf8(arguments[i]));
  LocalFree(arguments);
  return result;
}

std::vector<std::string> ExpandedFileNames(const std::string& argument) {
  // No file name holds * or ?, so a pattern that matches nothing is kept as it was typed.
  std::vector<std::string> names;
  if (argument.find_first_of("*?") != std::string::npos) names = Expanded(Utf8ToWide(argument));
  if (names.empty()) names.push_back(argument);
  return names;
}

void SetStandardOutputBinary() { _setmode(_fileno(stdout), _O_BINARY); }

bool StandardInputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::string_view NativeLineEnd() { return "\r\n"; }

}  // namespace platform
