#include "platform/beep.h"

#include <unistd.h>

#include <cstdio>

#include "platform/display.h"
#include "platform/x_connection-posix.h"

namespace platform {

void Beep() {
  if (HasDisplay()) {
    // The X server's bell at the volume the user set; a display that cannot be reached stays silent.
    XConnection display;
    if (display.connected()) display.RingBell();
  } else if (isatty(STDERR_FILENO) == 1) {
    std::fputc('\a', stderr);  // a bell that cannot ring is not worth a message
    std::fflush(stderr);
  }
}

}  // namespace platform
