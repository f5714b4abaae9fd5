/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page with the Windows calls. Each
 * conversion calls twice: the first call, given no buffer, returns the length, and the second
 * fills a string of that size. Sizes are passed explicitly, so no terminator is counted and
 * embedded nulls are kept.
 */
#include "platform/wide_text-win32.h"

#include <windows.h>

namespace platform {
namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
  // The system call fails on a size of 0, so empty text returns before it.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }

std::wstring AnsiToWide(std::string_view ansi) { return ToWide(CP_ACP, ansi); }

std::string WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string WideToAnsi(std::wstring_view wide, bool& exact) {
  exact = true;
  if (wide.empty()) return {};
  // No best fit: a look-alike would name another file, or put another letter on the cassette. A
  // system whose ANSI code page is UTF-8 lacks no character, and takes neither option.
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* defaultChar = utf8 ? nullptr : "?";
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, defaultChar, usedDefaultOut);
  std::string ansi(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), size, ansi.data(), length, defaultChar, usedDefaultOut);
  // A '?' already in the text is no replacement: "a?" is exact, while a character the code page
  // lacks sets usedDefault. With a UTF-8 code page nothing sets it, so exact stays true.
  exact = usedDefault == FALSE;
  return ansi;
}

}  // namespace platform
