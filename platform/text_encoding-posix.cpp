/*
 * Hands both conversions to the portable Latin and Windows-1252 functions.
 */
#include "platform/text_encoding.h"

namespace platform {

std::string UpperCaseText(std::string_view utf8) { return UpperCaseLatin(utf8); }

std::string ToAnsiCodePage(std::string_view utf8) { return ToWindows1252(utf8); }

}  // namespace platform
