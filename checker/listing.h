#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace MainMod {

/// A listing's bytes read line by line: a line ends at CR or CR LF, and a lone LF belongs to the
/// line. The text is UTF-8 when the whole file is (a leading byte-order mark is no part of the first
/// line), else Windows-1252, one byte to a character.
class Listing {
 public:
  /// `bytes` must outlive the listing.
  explicit Listing(std::string_view bytes);

  /// True when no line is left to read.
  bool AtEnd() const { return next_ >= bytes_.size(); }
  /// The next line, without its terminator.
  std::string_view ReadLine();
  /// The place in the file of the line read last, counted from 1.
  std::size_t LinesRead() const { return linesRead_; }

  /// The number of characters in `line`, a part of this listing.
  std::size_t CharacterCount(std::string_view line) const;
  /// `line`, a part of this listing, as UTF-8.
  std::string ToUtf8(std::string_view line) const;

 private:
  std::string_view bytes_;
  bool utf8_;
  std::size_t next_ = 0;
  std::size_t linesRead_ = 0;
};

}  // namespace MainMod
