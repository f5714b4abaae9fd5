/*
 * Changes the log's text and its character count together, so that the two agree after each call.
 */
#include "checker/report_log.h"

#include <utility>

#include "platform/text_encoding.h"

namespace MainMod {

std::string ReportLog::TakeText() {
  length_ = 0;
  // A plain move would leave the content of text_ unspecified, while the length is already 0.
  return std::exchange(text_, {});
}

void ReportLog::Append(std::string_view utf8) {
  text_ += utf8;
  length_ += platform::CharacterCount(utf8);
}

}  // namespace MainMod
