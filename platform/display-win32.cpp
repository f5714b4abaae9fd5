#include "platform/display.h"

namespace platform {

// A Windows desktop can always show a window.
bool HasDisplay() { return true; }

}  // namespace platform
