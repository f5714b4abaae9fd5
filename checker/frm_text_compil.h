#pragma once

#include <QWidget>

#include <string>

class QPlainTextEdit;
class QPushButton;

/// The report window: the report log in the text box `Status`, and `Command1`, which closes the
/// window and so ends the program. A fixed frame at a fixed place on the screen, no taskbar button.
/// It lives in the GUI module (frm_text_compil_module.h), which lumivet loads only to show it.
class FrmTextCompil : public QWidget {
  Q_OBJECT

 public:
  explicit FrmTextCompil(QWidget* parent = nullptr);

  /// Replaces the whole text of `Status` by `log` (UTF-8, lines end with CR LF), shown from its start.
  void ReplaceLog(std::string log);
  /// Shows the window, not modal, with the focus in `Status`; always true.
  bool Show();

  QPlainTextEdit* Status;
  QPushButton* Command1;
};
