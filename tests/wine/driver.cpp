// Stands in for a Windows user: starts a program with an exact command line (read from standard
// input, UTF-8), answers its message boxes, reads and works its report window, and sets the file
// attributes a test needs. What it sees goes to standard output, one fact a line, fields split by
// tabs, in UTF-8 with \\, \t, \r and \n escaped.
//
//   wine_driver run [--hold FILE]            boxes answered with OK; FILE held open, unshared, meanwhile
//   wine_driver report [--keys] --close HOW  the "Lumivet" window read, keys tried, closed by HOW:
//                                            button, close-box, alt-f4, or none (someone else closes it)
//   wine_driver pipe FILE                    the program's standard input a Windows pipe that FILE's
//                                            bytes are written into; its output and errors are the
//                                            driver's, and so is its exit status
//   wine_driver short PATH                   the short 8.3 form of PATH
//   wine_driver attrib +h|+s|+r FILE         makes FILE hidden, system or read-only
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wide_text-win32.h"

namespace {

using platform::Utf8ToWide;
using platform::WideToUtf8;

constexpr DWORD kPatienceMs = 30000;  // for the program, a box or a window to come or go
constexpr DWORD kPollMs = 20;

std::string Escaped(std::wstring_view text) {
  std::string out;
  for (char c : WideToUtf8(text)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One fact: its name and its fields, tab-separated.
void Say(const std::string& name, const std::vector<std::string>& fields = {}) {
  std::string line = name;
  for (const std::string& field : fields) line += "\t" + field;
  line += "\n";
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

[[noreturn]] void Fail(const std::string& why) {
  Say("error", {why});
  std::exit(2);
}

std::string ReadStandardInput() {
  std::string text;
  char piece[4096];
  DWORD got;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), piece, sizeof piece, &got, nullptr) && got > 0) {
    text.append(piece, got);
  }
  return text;
}

std::wstring TextOf(HWND window) {
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
  return text;
}

std::vector<HWND> ChildrenInOrder(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

struct Search {
  DWORD processId;
  std::vector<HWND> found;
};

// The visible top-level windows of the program.
std::vector<HWND> VisibleWindowsOf(DWORD processId) {
  Search search{processId, {}};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == search->processId && IsWindowVisible(window)) search->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool IsMessageBox(HWND window) { return ClassOf(window) == L"#32770"; }

bool WaitUntilGone(HWND window) {
  for (DWORD waited = 0; waited < kPatienceMs; waited += kPollMs) {
    if (!IsWindow(window) || !IsWindowVisible(window)) return true;
    Sleep(kPollMs);
  }
  return false;
}

// Reads a message box (title, text, buttons, whether it shows an icon) and presses OK.
void AnswerBox(HWND box) {
  std::wstring text;
  std::string buttons;
  std::string icon = "none";
  HWND okButton = nullptr;
  for (HWND child : ChildrenInOrder(box)) {
    const std::wstring kind = ClassOf(child);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (_wcsicmp(kind.c_str(), L"Static") == 0) {
      if ((style & SS_TYPEMASK) == SS_ICON) {
        icon = "icon";  // which one cannot be read from another process
      } else {
        text = TextOf(child);
      }
    } else if (_wcsicmp(kind.c_str(), L"Button") == 0 && IsWindowVisible(child)) {
      if (!buttons.empty()) buttons += "|";
      buttons += Escaped(TextOf(child));
      if (GetDlgCtrlID(child) == IDOK) okButton = child;
    }
  }
  Say("box", {Escaped(TextOf(box)), Escaped(text), buttons, icon});
  if (okButton == nullptr) Fail("the box has no OK button");
  SendMessageW(okButton, BM_CLICK, 0, 0);
  if (!WaitUntilGone(box)) Fail("the box stayed open after OK");
}

// Starts the program; with `startup` telling its standard handles, it inherits them.
PROCESS_INFORMATION Start(const std::string& commandLine, STARTUPINFOW startup = {}) {
  std::wstring line = Utf8ToWide(commandLine);
  startup.cb = sizeof startup;
  const BOOL inherit = (startup.dwFlags & STARTF_USESTDHANDLES) != 0;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr, &startup,
                      &process)) {
    Fail("cannot start: " + commandLine);
  }
  CloseHandle(process.hThread);
  return process;
}

DWORD ExitStatusOf(const PROCESS_INFORMATION& process) {
  if (WaitForSingleObject(process.hProcess, kPatienceMs) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 99);
    Fail("the program did not end");
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return status;
}

void SayExitStatus(const PROCESS_INFORMATION& process) { Say("exit", {std::to_string(ExitStatusOf(process))}); }

int Run(const std::vector<std::wstring>& options) {
  HANDLE held = INVALID_HANDLE_VALUE;
  for (std::size_t i = 0; i + 1 < options.size(); ++i) {
    if (options[i] != L"--hold") continue;
    // Open as another program would that lets no one else read, write or delete the file.
    held = CreateFileW(options[i + 1].c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    if (held == INVALID_HANDLE_VALUE) Fail("cannot hold " + WideToUtf8(options[i + 1]));
  }
  const PROCESS_INFORMATION process = Start(ReadStandardInput());
  for (DWORD waited = 0; WaitForSingleObject(process.hProcess, kPollMs) == WAIT_TIMEOUT; waited += kPollMs) {
    for (HWND window : VisibleWindowsOf(process.dwProcessId)) {
      if (!IsMessageBox(window)) Fail("a window that is no message box: " + Escaped(TextOf(window)));
      AnswerBox(window);
      waited = 0;
    }
    if (waited > kPatienceMs) break;
  }
  SayExitStatus(process);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  return 0;
}

std::string ReadFileBytes(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot open " + WideToUtf8(path));
  std::string bytes;
  char piece[65536];
  DWORD got;
  while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0) bytes.append(piece, got);
  CloseHandle(file);
  return bytes;
}

int Pipe(const std::vector<std::wstring>& options) {
  if (options.size() != 1) Fail("pipe needs a file");
  const std::string bytes = ReadFileBytes(options[0]);
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd;
  HANDLE writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) Fail("cannot make a pipe");
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);  // else the program holds its own input open
  STARTUPINFOW startup = {};
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readEnd;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdOutput, startup.hStdError}) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  const PROCESS_INFORMATION process = Start(ReadStandardInput(), startup);
  CloseHandle(readEnd);
  // In pieces, as a program that pipes its output would write them.
  for (std::size_t at = 0; at < bytes.size();) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 4096));
    if (!WriteFile(writeEnd, bytes.data() + at, piece, &written, nullptr)) Fail("the program stopped reading");
    at += written;
  }
  CloseHandle(writeEnd);
  return static_cast<int>(ExitStatusOf(process));
}

HWND WaitForWindow(DWORD processId, const wchar_t* caption) {
  for (DWORD waited = 0; waited < kPatienceMs; waited += kPollMs) {
    for (HWND window : VisibleWindowsOf(processId)) {
      if (TextOf(window) == caption) return window;
      if (IsMessageBox(window)) AnswerBox(window);
    }
    Sleep(kPollMs);
  }
  Fail("no window came");
}

GUITHREADINFO ThreadInfo(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info;
}

// The position in `children` of the control with the keyboard focus; -1 for none of them.
int FocusIndex(HWND window, const std::vector<HWND>& children) {
  const HWND focus = ThreadInfo(window).hwndFocus;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (children[i] == focus) return static_cast<int>(i);
  }
  return -1;
}

void SayWindow(HWND window, const std::vector<HWND>& children) {
  const HDC screen = GetDC(nullptr);
  Say("dpi",
      {std::to_string(GetDeviceCaps(screen, LOGPIXELSX)), std::to_string(GetDeviceCaps(screen, LOGPIXELSY))});
  ReleaseDC(nullptr, screen);
  Say("style", {Hex(GetWindowLongW(window, GWL_STYLE)), Hex(GetWindowLongW(window, GWL_EXSTYLE))});
  const HWND owner = GetWindow(window, GW_OWNER);
  Say("owner", {owner == nullptr ? "none" : IsWindowVisible(owner) ? "visible" : "hidden"});
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  GetWindowPlacement(window, &placement);
  Say("show", {std::to_string(placement.showCmd)});

  RECT client;
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  Say("client", {std::to_string(origin.x), std::to_string(origin.y), std::to_string(client.right),
                 std::to_string(client.bottom)});
  for (HWND child : children) {
    RECT place;
    GetWindowRect(child, &place);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&place), 2);
    const bool edit = _wcsicmp(ClassOf(child).c_str(), L"Edit") == 0;
    Say("control", {Escaped(ClassOf(child)), std::to_string(GetDlgCtrlID(child)), std::to_string(place.left),
                    std::to_string(place.top), std::to_string(place.right - place.left),
                    std::to_string(place.bottom - place.top), Hex(GetWindowLongW(child, GWL_STYLE)),
                    edit ? "" : Escaped(TextOf(child))});
  }
  Say("focus", {std::to_string(FocusIndex(window, children))});
}

void SayStatus(const char* name, HWND status) {
  const auto selection = static_cast<DWORD>(SendMessageW(status, EM_GETSEL, 0, 0));
  const LRESULT firstLine = SendMessageW(status, EM_GETFIRSTVISIBLELINE, 0, 0);
  Say(name, {std::to_string(LOWORD(selection)), std::to_string(HIWORD(selection)), std::to_string(firstLine),
             Escaped(TextOf(status))});
}

// Presses and releases `keys` in order, then releases them in reverse, as the keyboard sends them.
void Press(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  for (WORD key : keys) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    inputs.push_back(input);
  }
  for (auto key = keys.end(); key != keys.begin();) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = *--key;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  Sleep(300);  // for the program to take them
}

// Tab and Shift+Tab move the focus; in Status, Enter breaks the line at the caret and Escape does
// nothing.
void TryKeys(HWND window, const std::vector<HWND>& children, HWND status) {
  SetForegroundWindow(window);
  Sleep(300);
  Say("active", {GetForegroundWindow() == window ? "1" : "0"});
  Press({VK_TAB});
  Say("focus-after-tab", {std::to_string(FocusIndex(window, children))});
  Press({VK_TAB});
  Say("focus-after-second-tab", {std::to_string(FocusIndex(window, children))});
  Press({VK_SHIFT, VK_TAB});
  Say("focus-after-shift-tab", {std::to_string(FocusIndex(window, children))});
  Press({VK_TAB});
  // Back in Status, where Tab selected the whole log: the caret goes to the start first.
  Press({VK_CONTROL, VK_HOME});
  Press({VK_RETURN});
  SayStatus("status-after-enter", status);
  Press({VK_ESCAPE});
  Say("open-after-escape", {IsWindow(window) && IsWindowVisible(window) ? "1" : "0"});
}

int Report(const std::vector<std::wstring>& options) {
  std::wstring close = L"button";
  bool keys = false;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i] == L"--keys") keys = true;
    if (options[i] == L"--close" && i + 1 < options.size()) close = options[i + 1];
  }
  const PROCESS_INFORMATION process = Start(ReadStandardInput());
  const HWND window = WaitForWindow(process.dwProcessId, L"Lumivet");
  Sleep(200);  // for the window to settle its focus
  const std::vector<HWND> children = ChildrenInOrder(window);
  SayWindow(window, children);
  HWND status = nullptr;
  HWND command1 = nullptr;
  for (HWND child : children) {
    if (_wcsicmp(ClassOf(child).c_str(), L"Edit") == 0) status = child;
    if (TextOf(child) == L"E X I T") command1 = child;
  }
  if (status == nullptr || command1 == nullptr) Fail("the window lacks Status or Command1");
  SayStatus("status", status);
  if (keys) TryKeys(window, children, status);

  if (close == L"button") {
    SendMessageW(command1, BM_CLICK, 0, 0);
  } else if (close == L"close-box") {
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);  // what the close box and the system menu send
  } else if (close == L"alt-f4") {
    SetForegroundWindow(window);
    Press({VK_MENU, VK_F4});
  }
  Say("ready");  // for whoever closes the window when HOW is none
  SayExitStatus(process);
  return 0;
}

int Short(const std::wstring& path) {
  wchar_t shortPath[MAX_PATH] = {};
  if (GetShortPathNameW(path.c_str(), shortPath, MAX_PATH) == 0) Fail("no short form");
  Say("short", {Escaped(shortPath)});
  return 0;
}

int Attrib(const std::wstring& flag, const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const DWORD added = flag == L"+h"   ? FILE_ATTRIBUTE_HIDDEN
                      : flag == L"+s" ? FILE_ATTRIBUTE_SYSTEM
                                      : FILE_ATTRIBUTE_READONLY;
  if (attributes == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(path.c_str(), attributes | added)) {
    Fail("cannot set the attribute");
  }
  Say("attributes", {Hex(GetFileAttributesW(path.c_str()))});
  return 0;
}

}  // namespace

int main() {
  // The arguments in UTF-16, whatever the ANSI code page.
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) Fail("no command line");
  const std::vector<std::wstring> arguments(argv + 1, argv + argc);
  LocalFree(argv);
  if (arguments.empty()) Fail("no command");
  const std::wstring& command = arguments[0];
  const std::vector<std::wstring> rest(arguments.begin() + 1, arguments.end());
  if (command == L"run") return Run(rest);
  if (command == L"report") return Report(rest);
  if (command == L"pipe") return Pipe(rest);
  if (command == L"short" && rest.size() == 1) return Short(rest[0]);
  if (command == L"attrib" && rest.size() == 2) return Attrib(rest[0], rest[1]);
  Fail("unknown command");
}
