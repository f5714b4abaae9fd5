/*
 * Drives the real report window through Qt's test library and checks its layout, its flags, the
 * text it shows and its answers to keys and clicks. Each test builds its own window, so none
 * depends on what another typed or closed. The tests of focus, keys and clicks first go through
 * ShowWithLog, while those of flags and text box settings read a window that was never shown.
 */
#include "checker/frm_text_compil.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

class FrmTextCompilTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt runs each private slot as a test, so a new test must be declared in this section;
  // ShowWithLog stays outside it because it is a helper.
  void placesWindowAndControlsFromTwips();
  void hasAFixedDialogFrameWithOnlyACloseBox();
  void statusIsAnEditableUnwrappedTextBoxWithBothScrollBars();
  void showsTheLogFromItsStartWithTheFocusInStatus();
  void tabMovesBetweenStatusAndCommand1();
  void enterBreaksTheLineAndEscapeDoesNothing();
  void command1ClosesTheWindow();

 private:
  // A shown window holding `log`, active and ready for keys.
  static void ShowWithLog(FrmTextCompil& window, const std::string& log);
};

// Waits for activation because QApplication::focusWidget() is null while no window of the program
// is active, and the key tests send their keys to that widget.
void FrmTextCompilTest::ShowWithLog(FrmTextCompil& window, const std::string& log) {
  window.ReplaceLog(log);
  QVERIFY(window.Show());
  QVERIFY(QTest::qWaitForWindowActive(&window));
}

void FrmTextCompilTest::placesWindowAndControlsFromTwips() {
  FrmTextCompil window;
  ShowWithLog(window, "Started.\r\n");
  QCOMPARE(window.windowTitle(), QStringLiteral("Lumivet"));
  // Pixels are twips divided by 15, rounded to the nearest: any width from 1433 to 1447 twips
  // gives the button's 96. The geometry leaves out the frame.
  QCOMPARE(window.geometry(), QRect(192, 176, 491, 267));
  QCOMPARE(window.minimumSize(), QSize(491, 267));
  QCOMPARE(window.maximumSize(), QSize(491, 267));
  QCOMPARE(window.Status->geometry(), QRect(2, 3, 484, 226));
  QCOMPARE(window.Command1->geometry(), QRect(188, 237, 96, 27));
  QCOMPARE(window.Command1->text(), QStringLiteral("E X I T"));
}

void FrmTextCompilTest::hasAFixedDialogFrameWithOnlyACloseBox() {
  FrmTextCompil window;
  const Qt::WindowFlags flags = window.windowFlags();
  QCOMPARE(window.windowType(), Qt::Dialog);
  QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
  QVERIFY(flags.testFlag(Qt::WindowTitleHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(window.parentWidget() == nullptr);
  QCOMPARE(window.windowModality(), Qt::NonModal);
}

void FrmTextCompilTest::statusIsAnEditableUnwrappedTextBoxWithBothScrollBars() {
  FrmTextCompil window;
  QVERIFY(window.Status->toPlainText().isEmpty());
  QVERIFY(!window.Status->isReadOnly());
  QCOMPARE(window.Status->lineWrapMode(), QPlainTextEdit::NoWrap);
  QCOMPARE(window.Status->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(window.Status->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void FrmTextCompilTest::showsTheLogFromItsStartWithTheFocusInStatus() {
  std::string log = "Started.\r\n" + std::string(400, 'W') + "\r\n";
  for (int i = 0; i < 100; ++i) log += "Ligne " + std::to_string(i) + ": [']<>[`]\r\n";
  log += "\r\nEOF.: OK.\r\n";
  FrmTextCompil window;
  ShowWithLog(window, log);

  QString expected = QString::fromStdString(log);
  expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QCOMPARE(window.Status->toPlainText(), expected);
  QCOMPARE(QApplication::focusWidget(), window.Status);
  QCOMPARE(window.Status->textCursor().position(), 0);
  // The first lines are in view, and the rest can be scrolled to; the wide line stays one line.
  QCOMPARE(window.Status->verticalScrollBar()->value(), 0);
  QCOMPARE(window.Status->horizontalScrollBar()->value(), 0);
  QVERIFY(window.Status->verticalScrollBar()->maximum() > 0);
  QVERIFY(window.Status->horizontalScrollBar()->maximum() > 0);
  // One block more than the 104 line ends: the first line, the wide one, 100 numbered ones, the
  // empty one, the EOF line, and the empty block after the last line end.
  QCOMPARE(window.Status->document()->blockCount(), 105);
}

void FrmTextCompilTest::tabMovesBetweenStatusAndCommand1() {
  FrmTextCompil window;
  ShowWithLog(window, "Started.\r\n");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), window.Command1);
  // With only two controls the tab order wraps round, so Tab on the button leads back to the text
  // box.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), window.Status);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QCOMPARE(QApplication::focusWidget(), window.Command1);
  // The Tab pressed in the text box moved the focus and left no tab character in the text.
  QCOMPARE(window.Status->toPlainText(), QStringLiteral("Started.\n"));
}

void FrmTextCompilTest::enterBreaksTheLineAndEscapeDoesNothing() {
  FrmTextCompil window;
  ShowWithLog(window, "Started.\r\n");
  QTest::keyClick(window.Status, Qt::Key_Return);
  // The new line end comes before the log because ReplaceLog left the caret at the start.
  QCOMPARE(window.Status->toPlainText(), QStringLiteral("\nStarted.\n"));
  QTest::keyClick(window.Status, Qt::Key_Escape);
  QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
  QVERIFY(window.isVisible());
  QCOMPARE(window.Status->toPlainText(), QStringLiteral("\nStarted.\n"));
  QVERIFY(!window.Command1->isDefault());
  QVERIFY(!window.Command1->autoDefault());
}

void FrmTextCompilTest::command1ClosesTheWindow() {
  FrmTextCompil window;
  ShowWithLog(window, "Started.\r\n");
  QTest::mouseClick(window.Command1, Qt::LeftButton);
  // Closing only hides the window, which lives on the stack, so it can still be asked whether it
  // is visible.
  QVERIFY(!window.isVisible());
}

QTEST_MAIN(FrmTextCompilTest)
#include "frm_text_compil_test.moc"
