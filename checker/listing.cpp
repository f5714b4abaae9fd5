#include "checker/listing.h"

#include <algorithm>
#include <cstdint>

#include "platform/text_encoding.h"

namespace MainMod {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Listing::Listing(std::string_view bytes) : bytes_(bytes), utf8_(platform::IsValidUtf8(bytes)) {
  if (utf8_ && bytes_.starts_with(kUtf8ByteOrderMark)) next_ = kUtf8ByteOrderMark.size();
}

std::string_view Listing::ReadLine() {
  const std::size_t end = std::min(bytes_.find('\r', next_), bytes_.size());
  const std::string_view line = bytes_.substr(next_, end - next_);
  next_ = end + 1;
  if (next_ < bytes_.size() && bytes_[next_] == '\n') ++next_;
  ++linesRead_;
  return line;
}

std::size_t Listing::CharacterCount(std::string_view line) const {
  return utf8_ ? platform::CharacterCount(line) : line.size();
}

std::string Listing::ToUtf8(std::string_view line) const {
  if (utf8_) return std::string(line);
  std::string text;
  for (char c : line) {
    platform::AppendUtf8(text, platform::Windows1252ToUnicode(static_cast<std::uint8_t>(c)));
  }
  return text;
}

}  // namespace MainMod
