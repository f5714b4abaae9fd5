#include "checker/console_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/message_box.h"

namespace MainMod {

void ConsoleReport::ReplaceLog(std::string log) { log_ = std::move(log); }

bool ConsoleReport::Show() {
  std::string text;
  text.reserve(log_.size());
  for (std::size_t i = 0; i < log_.size(); ++i) {
    const bool endsLine = log_[i] == '\r' && i + 1 < log_.size() && log_[i + 1] == '\n';
    if (!endsLine) text += log_[i];  // the LF that follows stands for the pair
  }
  errno = 0;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (!written) {
    ShowFailure(std::string("Could not write the report to standard output: ") +
                (errno != 0 ? std::strerror(errno) : "the write failed") + ".");
  }
  return written;
}

void ConsoleReport::ShowFailure(std::string_view text) {
  platform::WriteBoxToStandardError(kCheckerTitle, text);
}

}  // namespace MainMod
