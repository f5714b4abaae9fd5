#pragma once

namespace platform {

/// True when a window can be shown: always on Windows; elsewhere when QT_QPA_PLATFORM is set (it is
/// trusted), or an X server accepts a connection. Settled at the first call, before any Qt object
/// exists, because Qt aborts when it cannot connect.
bool HasDisplay();

}  // namespace platform
