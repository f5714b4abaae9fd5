#pragma once

struct xcb_connection_t;

namespace platform {

/// A connection to the X server that DISPLAY names, made through libxcb loaded for it alone and
/// unloaded with it: a run maps an X library only while it asks the display something.
class XConnection {
 public:
  /// Connects; connected() then says whether the server accepted.
  XConnection();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  bool connected() const { return connection_ != nullptr; }
  /// Rings the server's bell at the volume the user set; needs connected().
  void RingBell();

 private:
  void* library_ = nullptr;
  xcb_connection_t* connection_ = nullptr;
};

}  // namespace platform
