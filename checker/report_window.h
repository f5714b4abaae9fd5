#pragma once

#include <string>
#include <string_view>

namespace MainMod {

/// The caption of the report window, and the title of the boxes that end a run.
inline constexpr std::string_view kCheckerTitle = "Lumivet";

/// The report window as the checker run sees it. The window implements it with its text box; the
/// console and the tests stand in for it without one.
class ReportWindow {
 public:
  virtual ~ReportWindow() = default;

  /// Replaces the whole text of the text box by `log` (lines end with CR LF), shown from its start.
  virtual void ReplaceLog(std::string log) = 0;
  /// Shows the window, not modal, and returns at once; false when the report could not reach the
  /// user, who has then been told why.
  virtual bool Show() = 0;
  /// Tells the user why the run ended before any report: the error box.
  virtual void ShowFailure(std::string_view text) = 0;
};

}  // namespace MainMod
