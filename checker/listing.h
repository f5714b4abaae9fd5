#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/text_encoding.h"

namespace MainMod {

/// One line of a listing: its text without the terminator, and whether an apostrophe stands in it.
struct ListingLine {
  std::string_view text;
  bool hasApostrophe = false;
};

/// A read of the listing's file failed.
struct ListingReadFailure {
  int error;  // the errno of the read
};

/// A listing read line by line from its file, a piece at a time: a line ends at CR or CR LF, and a
/// lone LF belongs to the line. The text is UTF-8 when the whole file is (a leading byte-order mark
/// is then no part of the first line), else Windows-1252, one byte to a character. Only a file that
/// begins with the mark, the count of a line with a multi-byte character and the text of a line
/// quoted by a failure depend on which: only then is the rest of the file read ahead, whole.
class Listing {
 public:
  /// The bytes read at a time: enough to make reads cheap, few enough to stay in the cache.
  static constexpr std::size_t kPieceSize = 128 * 1024;

  /// Reads from `file`, open, which must outlive the listing. Throws ListingReadFailure.
  explicit Listing(platform::InputFile& file, std::size_t pieceSize = kPieceSize);

  /// True when no line is left to read. Throws ListingReadFailure.
  bool AtEnd();
  /// The next line; its text lasts until the next call of AtEnd or ReadLine. Inline, as it runs
  /// once for each line of a listing. Throws ListingReadFailure.
  ListingLine ReadLine();
  /// The place in the file of the line read last, counted from 1.
  std::size_t LinesRead() const { return linesRead_; }

  /// The number of characters in `line`, the line read last. Throws ListingReadFailure.
  std::size_t CharacterCount(std::string_view line);
  /// `line`, the line read last, as UTF-8. Throws ListingReadFailure.
  std::string ToUtf8(std::string_view line);

 private:
  // Takes the line at next_ into `line` when it ends within the bytes read; false when more must be
  // read first.
  bool TakeLine(ListingLine& line);
  // Moves the line begun to the front of the buffer, reads more behind it and scans it anew.
  void Refill();
  // Up to `size` more bytes of the file: those read ahead first, if any. 0 at the end.
  std::size_t ReadMore(char* data, std::size_t size);
  // Reads the rest of the file, from next_ on, into ahead_; the lines go on from there.
  void ReadAhead();
  // Whether the whole listing is UTF-8, found out at the first need.
  bool IsUtf8();

  // The bytes are looked at a block at a time, each byte once: one bit a byte says where the CRs,
  // the apostrophes and the bytes beyond ASCII of the block stand, so a line costs no search.
  static constexpr std::size_t kBlockSize = 64;
  void ScanBlock(std::size_t start);

  platform::InputFile& file_;
  std::vector<char> buffer_;
  std::size_t next_ = 0;  // where the next line starts in buffer_
  std::size_t end_ = 0;   // how much of buffer_ holds bytes of the file
  bool fileEnded_ = false;
  std::size_t fileBytesRead_ = 0;
  std::size_t linesRead_ = 0;

  std::size_t blockStart_ = 0;
  // The bits of the block from blockStart_ on, those of the lines already read cleared.
  std::uint64_t lineEnds_ = 0;
  std::uint64_t apostrophes_ = 0;
  std::uint64_t beyondAscii_ = 0;

  bool linesAreUtf8_ = true;  // the lines read so far, checked where they go beyond ASCII
  std::optional<bool> utf8_;  // the whole file, once known
  bool readAhead_ = false;
  std::vector<char> ahead_;  // the rest of the file, once read ahead
  std::size_t aheadTaken_ = 0;
};

inline ListingLine Listing::ReadLine() {
  ++linesRead_;
  ListingLine line;
  while (!TakeLine(line)) Refill();
  return line;
}

inline bool Listing::TakeLine(ListingLine& line) {
  const std::size_t start = next_;
  bool apostrophe = false;
  bool beyondAscii = false;
  while (lineEnds_ == 0) {
    // The line goes on past this block, with every apostrophe and byte beyond ASCII left in it.
    apostrophe = apostrophe || apostrophes_ != 0;
    beyondAscii = beyondAscii || beyondAscii_ != 0;
    if (blockStart_ + kBlockSize < end_) {
      ScanBlock(blockStart_ + kBlockSize);
      continue;
    }
    if (!fileEnded_) return false;
    apostrophes_ = beyondAscii_ = 0;
    next_ = end_;
    line = {std::string_view(buffer_.data() + start, end_ - start), apostrophe};
    if (beyondAscii && linesAreUtf8_) linesAreUtf8_ = platform::IsValidUtf8(line.text);
    return true;
  }
  const int at = std::countr_zero(lineEnds_);
  const std::size_t end = blockStart_ + static_cast<std::size_t>(at);
  if (end + 1 == end_ && !fileEnded_) return false;  // an LF may follow in the next piece
  const std::uint64_t before = (std::uint64_t{1} << at) - 1;
  apostrophe = apostrophe || (apostrophes_ & before) != 0;
  beyondAscii = beyondAscii || (beyondAscii_ & before) != 0;
  apostrophes_ &= ~before;
  beyondAscii_ &= ~before;
  lineEnds_ &= lineEnds_ - 1;

  next_ = end + 1;
  if (next_ < end_ && buffer_[next_] == '\n') ++next_;
  line = {std::string_view(buffer_.data() + start, end - start), apostrophe};
  // Split at line ends, which are ASCII, the file is UTF-8 exactly when each of its lines is.
  if (beyondAscii && linesAreUtf8_) linesAreUtf8_ = platform::IsValidUtf8(line.text);
  return true;
}

}  // namespace MainMod
