#pragma once

#include <QApplication>

#include <cerrno>
#include <memory>

namespace platform {

/// Within the GUI module, around each entry point: the process's QApplication, made from the
/// program's own name when there is none yet (so that the windows are classed as the program's), and
/// destroyed when the entry point returns, so that no thread of Qt's outlives what it showed.
class QtApplicationScope {
 public:
  QtApplicationScope() {
    if (QApplication::instance() != nullptr) return;  // a test's, which outlives the call
    // Qt sees no arguments but the program's name: the listing's path is not an option of Qt's. It
    // keeps both for the application's life.
    static int argc = 1;
    static char* argv[] = {program_invocation_name, nullptr};
    made_ = std::make_unique<QApplication>(argc, argv);
  }

 private:
  std::unique_ptr<QApplication> made_;
};

}  // namespace platform
