#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "checker/report_window.h"

/// The report window on Windows: the report log in the edit control `Status`, and `Command1`, which
/// closes the window and so ends the program. A fixed dialog frame at a fixed place on the screen,
/// sized from the system's DPI, with no taskbar button.
class FrmTextCompil : public MainMod::ReportWindow {
 public:
  /// Creates the window, hidden, with its two controls; throws std::runtime_error when it cannot.
  FrmTextCompil();
  ~FrmTextCompil() override;
  FrmTextCompil(const FrmTextCompil&) = delete;
  FrmTextCompil& operator=(const FrmTextCompil&) = delete;

  void ReplaceLog(std::string log) override;
  /// Shows the window, not modal, with the focus in `Status`; always true.
  bool Show() override;
  void ShowFailure(std::string_view text) override;

  /// Handles the user's input until the window is closed; returns at once when it was never shown.
  void RunUntilClosed();

  HWND Status = nullptr;
  HWND Command1 = nullptr;

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  HWND owner_ = nullptr;  // never shown: a window it owns gets no taskbar button
  HWND window_ = nullptr;
  HWND focus_ = nullptr;  // the control to give the focus back to when the window is activated
  bool shown_ = false;
};
