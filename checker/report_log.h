#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace MainMod {

/// The report log as the run builds it: its UTF-8 text (lines end with CR LF) and its length in
/// characters, kept together so that an append costs only the added text.
class ReportLog {
 public:
  /// The length in characters: an "è" counts one.
  std::size_t Length() const { return length_; }
  const std::string& Text() const { return text_; }
  /// Hands the text over and leaves the log empty.
  std::string TakeText();

  void Append(std::string_view utf8);

 private:
  std::string text_;
  std::size_t length_ = 0;
};

}  // namespace MainMod
