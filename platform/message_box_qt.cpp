// The message-box module: loaded by the programs only when a box must be shown.
#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "platform/message_box_module.h"

extern "C" __attribute__((visibility("default"))) int ShowQtErrorBox(const char* title,
                                                                     const char* text) {
  static int argc = 1;
  static char name[] = "k7kit";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);  // lives until exit

  QString body = QString::fromUtf8(text);
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(title), body, QMessageBox::Ok);
  box.exec();
  return 1;
}
