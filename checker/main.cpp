#include <QApplication>
#include <exception>

#include "checker/console_report.h"
#include "checker/frm_text_compil.h"
#include "checker/main_mod.h"
#include "platform/command_line.h"
#include "platform/display.h"
#include "platform/message_box.h"

int main(int argc, char* argv[]) {
  using MainMod::ExitStatus;
  try {
    const std::string commandLine = platform::CommandLineText(argc, argv);
    if (!platform::HasDisplay()) {
      MainMod::ConsoleReport console;
      return static_cast<int>(MainMod::Main(commandLine, console));
    }
    // Qt sees no arguments: the listing's path is not an option of Qt's.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    FrmTextCompil window;
    const ExitStatus status = MainMod::Main(commandLine, window);
    if (window.isVisible()) application.exec();  // until the window is closed
    return static_cast<int>(status);
  } catch (const std::exception& error) {
    platform::ReportUnhandledError("lumivet", error.what());
    return static_cast<int>(ExitStatus::kNotChecked);
  }
}
