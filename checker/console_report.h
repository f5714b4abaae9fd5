#pragma once

#include <string>
#include <string_view>

#include "checker/report_window.h"

namespace MainMod {

/// The report where no display can be reached: the log goes to standard output (UTF-8, each CR LF as
/// a newline) and the box that ends a run to standard error.
class ConsoleReport : public ReportWindow {
 public:
  void ReplaceLog(std::string log) override;
  /// Writes the log; false, with a message on standard error, when the write fails.
  bool Show() override;
  void ShowFailure(std::string_view text) override;

 private:
  std::string log_;
};

/// `log` with each CR LF turned into its LF, as a terminal or a text file wants it; a lone CR stays.
std::string WithLfLineEnds(std::string_view log);

}  // namespace MainMod
