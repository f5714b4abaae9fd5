#pragma once

namespace platform {

/// Rings the system's ordinary alert.
void Beep();

}  // namespace platform
