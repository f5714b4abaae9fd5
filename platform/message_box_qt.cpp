// The message box of the GUI module.
#include <QMessageBox>
#include <QString>

#include <type_traits>

#include "platform/gui_module.h"
#include "platform/qt_application_scope.h"

// The application is declared before the box, since a widget needs one to exist, and so is
// destroyed after it.
extern "C" __attribute__((visibility("default"))) int k7kit_ShowErrorBox(const char* title, const char* text) {
  const platform::QtApplicationScope application;
  QString body = QString::fromUtf8(text);
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(title), body, QMessageBox::Ok);
  box.exec();
  return 1;
}
// The caller casts a bare symbol address to this type, so only this check catches a mismatch.
static_assert(std::is_same_v<decltype(k7kit_ShowErrorBox), platform::ShowErrorBoxFunction>);
