#include "platform/beep.h"

namespace platform {

void Beep() {}

}  // namespace platform
