#pragma once

namespace platform {

/// Rings the system's ordinary alert: on Windows its default sound; elsewhere the display's bell when
/// there is a display, else a BEL on standard error when that is a terminal (a file or a pipe gets
/// nothing).
void Beep();

}  // namespace platform
