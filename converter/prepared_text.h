#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "converter/byte_buffer.h"
#include "converter/run_time_error.h"
#include "platform/file_system.h"

/// A listing that could not be read to its end; it leaves the conversion as a failure of its input,
/// even when it arises while the image is being written.
class ListingReadError : public RunTimeError {
 public:
  using RunTimeError::RunTimeError;
};

/// The listing as it goes onto the cassette: a CR first, then each non-empty line followed by one
/// CR; LF bytes removed, runs of CR folded into one, every other byte kept.
ByteBuffer PrepareText(const ByteBuffer& raw);

/// The prepared text as the block writers take it: in order, one payload at a time.
class PreparedText {
 public:
  virtual ~PreparedText() = default;
  /// Copies the next bytes of the text into `payload`, filling it unless the text ends first, and
  /// returns how many it copied: 0 once the text is over. A failed read throws ListingReadError.
  virtual std::size_t Fill(std::span<std::uint8_t> payload) = 0;
};

/// A prepared text held whole in memory.
class PreparedBytes final : public PreparedText {
 public:
  /// `text` must outlive this object.
  explicit PreparedBytes(const ByteBuffer& text) : text_(text.Bytes()) {}
  std::size_t Fill(std::span<std::uint8_t> payload) override;

 private:
  std::span<const std::uint8_t> text_;
};

/// The prepared text of a listing file, read and prepared a piece at a time as the writer asks for
/// it, so that a listing of any size needs only a few pieces of memory.
class PreparedListing final : public PreparedText {
 public:
  static constexpr std::size_t kDefaultPieceSize = 1 << 16;  // with the image buffer, fits the cache

  /// Opens the listing and reads its first piece; throws RunTimeError when it cannot be opened or
  /// read, or holds no byte at all.
  explicit PreparedListing(const std::string& path, std::size_t pieceSize = kDefaultPieceSize);
  std::size_t Fill(std::span<std::uint8_t> payload) override;

 private:
  // Prepares the next piece of the file; false once the whole text has been handed out.
  bool PrepareNextPiece();

  platform::InputFile file_;
  platform::Bytes raw_;
  // The prepared piece, after the last byte handed out before it (so that a CR can be folded
  // across pieces); bytes [next_, size_) are still to hand out.
  platform::Bytes prepared_;
  std::size_t next_ = 0;
  std::size_t size_ = 0;
  bool endOfFile_ = false;
};
