#include <windows.h>

#include <exception>

#include "checker/frm_text_compil-win32.h"
#include "checker/main_mod.h"
#include "platform/command_line.h"
#include "platform/message_box.h"

int main(int argc, char* argv[]) {
  using MainMod::ExitStatus;
  SetProcessDPIAware();  // the window is sized from the system's DPI, not stretched by the system
  try {
    FrmTextCompil window;
    const ExitStatus status = MainMod::Main(platform::CommandLineText(argc, argv), window);
    window.RunUntilClosed();
    return static_cast<int>(status);
  } catch (const std::exception& error) {
    platform::ReportUnhandledError("lumivet", error.what());
    return static_cast<int>(ExitStatus::kNotChecked);
  }
}
