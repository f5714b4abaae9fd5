#pragma once

#include <QWidget>

#include "checker/report_window.h"

class QPlainTextEdit;
class QPushButton;

/// The report window: the report log in the text box `Status`, and `Command1`, which closes the
/// window and so ends the program. A fixed frame at a fixed place on the screen, no taskbar button.
class FrmTextCompil : public QWidget, public MainMod::ReportWindow {
  Q_OBJECT

 public:
  explicit FrmTextCompil(QWidget* parent = nullptr);

  void ReplaceLog(std::string log) override;
  /// Shows the window, not modal, with the focus in `Status`; always true.
  bool Show() override;
  void ShowFailure(std::string_view text) override;

  QPlainTextEdit* Status;
  QPushButton* Command1;
};
