#include "platform/display.h"

#include <cstdlib>

#include "platform/x_connection-posix.h"

namespace platform {
namespace {

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool AskOnce() {
  if (IsSet("QT_QPA_PLATFORM")) return true;
  // Without DISPLAY no X server can be named, and libxcb is not even loaded. DISPLAY alone would
  // miss a stale or unreachable server: only a connection tells.
  return IsSet("DISPLAY") && XConnection().connected();
}

}  // namespace

bool HasDisplay() {
  static const bool answer = AskOnce();
  return answer;
}

}  // namespace platform
