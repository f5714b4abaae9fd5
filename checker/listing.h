#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace MainMod {

/// One line of a listing: its text without the terminator, and whether an apostrophe stands in it.
struct ListingLine {
  std::string_view text;
  bool hasApostrophe = false;
};

/// A listing's bytes read line by line: a line ends at CR or CR LF, and a lone LF belongs to the
/// line. The text is UTF-8 when the whole file is (a leading byte-order mark is no part of the first
/// line), else Windows-1252, one byte to a character. The whole file is checked for UTF-8 only when
/// a result depends on it: in a file without a mark, only a character count or a text of a line
/// that holds a well-formed UTF-8 sequence does.
class Listing {
 public:
  /// `bytes` must outlive the listing.
  explicit Listing(std::string_view bytes);

  /// True when no line is left to read.
  bool AtEnd() const { return next_ >= bytes_.size(); }
  /// The next line. Inline, as it runs once for each line of a listing.
  ListingLine ReadLine();
  /// The place in the file of the line read last, counted from 1.
  std::size_t LinesRead() const { return linesRead_; }

  /// The number of characters in `line`, a part of this listing.
  std::size_t CharacterCount(std::string_view line) const;
  /// `line`, a part of this listing, as UTF-8.
  std::string ToUtf8(std::string_view line) const;

 private:
  // The bytes are looked at a block at a time, each byte once: one bit a byte says where the CRs
  // and apostrophes of the block stand, so that a line costs no search of its own.
  static constexpr std::size_t kBlockSize = 64;
  void ScanBlock(std::size_t start);

  // Whether the whole listing is UTF-8, found out at the first need.
  bool IsUtf8() const;

  std::string_view bytes_;
  mutable std::optional<bool> utf8_;
  std::size_t next_ = 0;
  std::size_t linesRead_ = 0;
  std::size_t blockStart_ = 0;
  // The bits of the block from blockStart_ on, those of the lines already read cleared.
  std::uint64_t lineEnds_ = 0;
  std::uint64_t apostrophes_ = 0;
};

inline ListingLine Listing::ReadLine() {
  ++linesRead_;
  const std::size_t start = next_;
  bool apostrophe = false;
  while (lineEnds_ == 0) {
    // The line goes on past this block, with every apostrophe left in it.
    apostrophe = apostrophe || apostrophes_ != 0;
    if (blockStart_ + kBlockSize >= bytes_.size()) {
      apostrophes_ = 0;
      next_ = bytes_.size();
      return {bytes_.substr(start), apostrophe};
    }
    ScanBlock(blockStart_ + kBlockSize);
  }
  const int at = std::countr_zero(lineEnds_);
  const std::uint64_t before = (std::uint64_t{1} << at) - 1;
  apostrophe = apostrophe || (apostrophes_ & before) != 0;
  apostrophes_ &= ~before;
  lineEnds_ &= lineEnds_ - 1;

  const std::size_t end = blockStart_ + static_cast<std::size_t>(at);
  next_ = end + 1;
  if (next_ < bytes_.size() && bytes_[next_] == '\n') ++next_;
  return {bytes_.substr(start, end - start), apostrophe};
}

}  // namespace MainMod
