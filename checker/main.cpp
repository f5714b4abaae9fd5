#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "checker/console_report.h"
#include "checker/frm_text_compil_module.h"
#include "checker/main_mod.h"
#include "platform/command_line.h"
#include "platform/display.h"
#include "platform/gui_module.h"
#include "platform/message_box.h"

namespace {

// The report window as the run sees it, on a display. The window itself is in the GUI module, loaded
// only once the log is ready, so that lumivet links no Qt; without the module the report goes to
// standard output, as without a display.
class WindowInGuiModule : public MainMod::ReportWindow {
 public:
  void ReplaceLog(std::string log) override { log_ = std::move(log); }

  bool Show() override {
    run_ = reinterpret_cast<MainMod::RunReportWindowFunction*>(
        platform::GuiEntryPoint(MainMod::kRunReportWindowSymbol));
    if (run_ != nullptr) return true;
    console_.ReplaceLog(std::move(log_));
    return console_.Show();
  }

  void ShowFailure(std::string_view text) override {
    platform::ShowErrorBox(MainMod::kCheckerTitle, text);
  }

  /// Handles the user's input until the window is closed; returns at once when it was never shown.
  void RunUntilClosed() {
    if (run_ != nullptr) run_(log_.data(), log_.size());
  }

 private:
  std::string log_;
  MainMod::RunReportWindowFunction* run_ = nullptr;
  MainMod::ConsoleReport console_;
};

}  // namespace

int main(int argc, char* argv[]) {
  using MainMod::ExitStatus;
  try {
    const std::string commandLine = platform::CommandLineText(argc, argv);
    if (!platform::HasDisplay()) {
      MainMod::ConsoleReport console;
      return static_cast<int>(MainMod::Main(commandLine, console));
    }
    WindowInGuiModule window;
    const ExitStatus status = MainMod::Main(commandLine, window);
    window.RunUntilClosed();
    return static_cast<int>(status);
  } catch (const std::exception& error) {
    platform::ReportUnhandledError("lumivet", error.what());
    return static_cast<int>(ExitStatus::kNotChecked);
  }
}
