// The error box as a user meets it, drawn offscreen: title, text, icon and one OK button.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "platform/message_box.h"

namespace {

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> buttons;
  bool modal = false;
};

// Shows the box, reads what it shows once it is up, and closes it with Return as a user would.
SeenBox ShowAndRead(const char* title, const char* text) {
  SeenBox seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    poll.stop();
    seen = {box->windowTitle(), box->text(), box->icon(), {}, box->isModal()};
    for (QAbstractButton* button : box->buttons()) seen.buttons << box->standardButton(button);
    QTest::keyClick(box, Qt::Key_Return);
  });
  poll.start(10);
  platform::ShowErrorBox(title, text);
  return seen;
}

}  // namespace

class MessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTitleTextErrorIconAndOneOkButton() {
    const SeenBox box =
        ShowAndRead("Aide :", "BANDREL_MO5 NOMDUFICHIERTEXT.TXT\r\nDonne -> NOMDUFICHIER_MO5.K7");
    QCOMPARE(box.title, QString("Aide :"));
    QCOMPARE(box.text, QString("BANDREL_MO5 NOMDUFICHIERTEXT.TXT\nDonne -> NOMDUFICHIER_MO5.K7"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(box.modal);
    QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
  }

  void keepsTheAccentsOfItsText() {
    const SeenBox box = ShowAndRead(
        "Aide :", "Le fichier \xC3\x89T\xC3\x89_MO5.K7\r\nest v\xC3\xA9rouill\xC3\xA9 par une autre application");
    QCOMPARE(box.text, QString::fromUtf8("Le fichier ÉTÉ_MO5.K7\nest vérouillé par une autre application"));
  }
};

QTEST_MAIN(MessageBoxTest)
#include "message_box_qt_test.moc"
