#include "platform/beep.h"

#include <unistd.h>

#include <cstdio>

#include <xcb/xcb.h>

#include "platform/display.h"

namespace platform {
namespace {

// The X server's bell at the volume the user set; a display that cannot be reached stays silent.
void RingDisplayBell() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) == 0) {
    xcb_bell(connection, 0);
    xcb_flush(connection);
  }
  xcb_disconnect(connection);
}

}  // namespace

void Beep() {
  if (HasDisplay()) {
    RingDisplayBell();
  } else if (isatty(STDERR_FILENO) == 1) {
    std::fputc('\a', stderr);  // a bell that cannot ring is not worth a message
    std::fflush(stderr);
  }
}

}  // namespace platform
