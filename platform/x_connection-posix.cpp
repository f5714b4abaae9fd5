/*
 * Loads libxcb at run time, finds its functions by name and holds one connection to the default
 * display; a failure on the way leaves connection_ null.
 */
#include "platform/x_connection-posix.h"

#include <dlfcn.h>

#include <xcb/xcb.h>

namespace platform {
namespace {

// The function `name` of libxcb, with the type its header declares.
template <typename Function>
Function* Find(void* library, const char* name) {
  return reinterpret_cast<Function*>(dlsym(library, name));
}

}  // namespace

XConnection::XConnection() : library_(dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL)) {
  if (library_ == nullptr) return;  // no X library on this machine: no display either
  auto* connect = Find<decltype(xcb_connect)>(library_, "xcb_connect");
  auto* hasError = Find<decltype(xcb_connection_has_error)>(library_, "xcb_connection_has_error");
  auto* disconnect = Find<decltype(xcb_disconnect)>(library_, "xcb_disconnect");
  if (connect == nullptr || hasError == nullptr || disconnect == nullptr) return;
  xcb_connection_t* connection = connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, and that object too must be disconnected.
  if (hasError(connection) == 0) {
    connection_ = connection;
  } else {
    disconnect(connection);
  }
}

XConnection::~XConnection() {
  // Disconnects before dlclose, which may unmap this code. A non-null connection_ means the
  // constructor found xcb_disconnect, so the lookup goes unchecked.
  if (connection_ != nullptr) Find<decltype(xcb_disconnect)>(library_, "xcb_disconnect")(connection_);
  if (library_ != nullptr) dlclose(library_);
}

void XConnection::RingBell() {
  auto* bell = Find<decltype(xcb_bell)>(library_, "xcb_bell");
  auto* flush = Find<decltype(xcb_flush)>(library_, "xcb_flush");
  if (bell == nullptr || flush == nullptr) return;
  bell(connection_, 0);
  // xcb_bell only queues the request; the flush sends it.
  flush(connection_);
}

}  // namespace platform
