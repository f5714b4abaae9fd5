#include "platform/beep.h"

#include <windows.h>

namespace platform {

void Beep() {
  MessageBeep(MB_OK);  // a sound that cannot play is not worth a message
}

}  // namespace platform
