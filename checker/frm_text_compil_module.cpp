// The report window's entry point in the GUI module.
#include <QApplication>

#include <string>
#include <type_traits>

#include "checker/frm_text_compil.h"
#include "checker/frm_text_compil_module.h"
#include "platform/qt_application_scope.h"

extern "C" __attribute__((visibility("default"))) void k7kit_RunReportWindow(const char* log, std::size_t size) {
  const platform::QtApplicationScope application;
  FrmTextCompil window;
  window.ReplaceLog(std::string(log, size));
  window.Show();
  QApplication::exec();  // until the window is closed
}
static_assert(std::is_same_v<decltype(k7kit_RunReportWindow), MainMod::RunReportWindowFunction>);
