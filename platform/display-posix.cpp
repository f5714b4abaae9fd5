#include "platform/display.h"

#include <cstdlib>

#include <xcb/xcb.h>

namespace platform {
namespace {

bool AskOnce() {
  const char* platformName = std::getenv("QT_QPA_PLATFORM");
  if (platformName != nullptr && *platformName != '\0') return true;
  // DISPLAY alone would miss a stale or unreachable server.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reached;
}

}  // namespace

bool HasDisplay() {
  static const bool answer = AskOnce();
  return answer;
}

}  // namespace platform
