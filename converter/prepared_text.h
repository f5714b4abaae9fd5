#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "converter/background_queue.h"
#include "converter/byte_buffer.h"
#include "converter/page_buffer.h"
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

/// The instructions the preparation runs on: the build's own (SSE2 on x86-64, else eight bytes to a
/// word), or AVX2, chosen at start where the processor has it. Tests run each in turn.
enum class PreparationPath { kBaseline, kAvx2 };
/// True when this processor, and this build, can run `path`.
bool IsAvailable(PreparationPath path);
/// Makes every later preparation run on `path`, which must be available.
void UsePreparationPath(PreparationPath path);

/// What PreparedText::Fill put in a payload: how many bytes, and their sum for the checksum.
struct FilledPayload {
  std::size_t size = 0;
  std::uint8_t sum = 0;  // modulo 256
};

/// The prepared text as the block writers take it: in order, one payload at a time.
class PreparedText {
 public:
  virtual ~PreparedText() = default;
  /// Copies the next bytes of the text into `payload`, filling it unless the text ends first: a size
  /// of 0 once the text is over. A failed read throws ListingReadError.
  virtual FilledPayload Fill(std::span<std::uint8_t> payload) = 0;
};

/// A prepared text held whole in memory.
class PreparedBytes final : public PreparedText {
 public:
  /// `text` must outlive this object.
  explicit PreparedBytes(const ByteBuffer& text) : text_(text.Bytes()) {}
  FilledPayload Fill(std::span<std::uint8_t> payload) override;

 private:
  std::span<const std::uint8_t> text_;
};

/// How PreparedListing takes its file in: it reads `read` bytes at a time, the next ones in the
/// background while the last ones are prepared (large pieces, for few hand-overs between the
/// threads), and prepares them `prepared` bytes at a time (small, so that they stay in the cache
/// with the block being built).
struct ListingPieceSizes {
  std::size_t read = std::size_t{1} << 20;
  std::size_t prepared = std::size_t{1} << 16;
};

/// The prepared text of a listing file, read and prepared a piece at a time as the writer asks for
/// it, so that a listing of any size needs only a few pieces of memory.
class PreparedListing final : public PreparedText {
 public:
  /// Opens the listing and reads its first piece; throws RunTimeError when it cannot be opened or
  /// read, or holds no byte at all.
  explicit PreparedListing(const std::string& path, ListingPieceSizes sizes = {});
  FilledPayload Fill(std::span<std::uint8_t> payload) override;

 private:
  // Reads the file a piece at a time; once a full piece shows that more may follow, it reads the
  // next ones in the background while the last one is prepared.
  class Reader {
   public:
    Reader(platform::InputFile& file, std::size_t pieceSize);
    /// The next piece: empty at the end of the file, valid until the next call. A failed read
    /// throws ListingReadError.
    std::span<const std::uint8_t> Next();

   private:
    static constexpr std::size_t kPieces = 3;  // one being prepared, the others read ahead

    struct Piece {
      PageBuffer bytes;
      std::ptrdiff_t size = 0;  // as read: -1 when the read failed
    };
    // `piece`, its memory allocated at its first use.
    Piece& WithRoom(Piece& piece) const;

    platform::InputFile& file_;
    std::size_t pieceSize_;
    Piece pieces_[kPieces];
    std::size_t next_ = 0;       // the piece handed out next
    std::size_t readAhead_ = 0;  // how many pieces after it are being read
    BackgroundQueue reads_;      // last: it ends before the pieces it reads into
  };

  // Prepares the next piece of the file; false once the whole text has been handed out.
  bool PrepareNextPiece();
  // Appends the prepared form of the next unprepared bytes, a piece at most, to the prepared piece.
  void PrepareUnprepared();

  platform::InputFile file_;
  std::size_t preparedPieceSize_;
  Reader reader_;
  std::span<const std::uint8_t> unprepared_;  // read, not yet prepared
  // The prepared piece, after the last byte handed out before it (so that a CR can be folded
  // across pieces); bytes [next_, size_) are still to hand out.
  platform::Bytes prepared_;
  std::size_t next_ = 0;
  std::size_t size_ = 0;
  bool endOfFile_ = false;
};
