#include "converter/prepared_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/processor.h"
#include "tape/k7_layout.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The AVX2 path is compiled for its own functions only, and run where the processor has it.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define K7KIT_AVX2_PATH 1
#include <immintrin.h>
#endif

namespace {

constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;

// Room for the final CR and for the word-wide stores of AppendPrepared.
constexpr std::size_t kSlack = 16;

PreparationPath& ActivePath() {
  static PreparationPath path =
      IsAvailable(PreparationPath::kAvx2) ? PreparationPath::kAvx2 : PreparationPath::kBaseline;
  return path;
}

// A word in which each byte equal to `byte` has its top bit set, and the lowest such flag is exact.
std::uint64_t BytesEqualTo(std::uint64_t word, std::uint8_t byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighBits;
}

#if defined(K7KIT_AVX2_PATH)
// Of 64 bytes whose CRs and LFs are flagged in `crs` and `lfs`, flags those whose last byte before
// them, LFs skipped, is a CR. `afterCr` says it of the first byte on entry, and of the byte after the
// last on return.
std::uint64_t AfterCr(std::uint64_t crs, std::uint64_t lfs, bool& afterCr) {
  const std::uint64_t seeds = (crs << 1) | static_cast<std::uint64_t>(afterCr);  // right after a CR
  // A seed at the start of a run of LFs spreads over the run and onto the byte after it: adding the
  // run to its first bit carries through it.
  std::uint64_t spread;
  const bool carriedOut = __builtin_add_overflow(seeds & lfs, lfs, &spread);
  afterCr = (crs >> 63) != 0 || carriedOut;
  return seeds | (spread ^ lfs);
}

// Flags the bytes of the 64 at `in` that are equal to `byte`.
[[gnu::target("avx2")]] std::uint64_t FlagBytesEqualTo(const std::uint8_t* in, std::uint8_t byte) {
  const __m256i pattern = _mm256_set1_epi8(static_cast<char>(byte));
  const auto* chunks = reinterpret_cast<const __m256i*>(in);
  const auto low = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(chunks), pattern)));
  const auto high = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(chunks + 1), pattern)));
  return low | std::uint64_t{high} << 32;
}

[[gnu::target("avx2")]] void Copy64(const std::uint8_t* from, std::uint8_t* to) {
  const auto* in = reinterpret_cast<const __m256i*>(from);
  auto* out = reinterpret_cast<__m256i*>(to);
  _mm256_storeu_si256(out, _mm256_loadu_si256(in));
  _mm256_storeu_si256(out + 1, _mm256_loadu_si256(in + 1));
}

// The bulk of AppendPrepared, 64 bytes at a time: the bytes to drop are all found at once, and the
// runs between them copied 64 bytes wide (only the run's own bytes count). Leaves fewer than 128
// bytes, so that no load reaches past `end`. With no stop at each line end it prepares a listing
// of short lines about 1.5 times as fast as the sixteen-byte loop, and text dense with line ends
// several times as fast.
[[gnu::target("avx2")]] void AppendPreparedAvx2(const std::uint8_t*& in, const std::uint8_t* end,
                                                  std::uint8_t*& o) {
  bool afterCr = o[-1] == kCR;
  for (; end - in >= 128; in += 64) {
    const std::uint64_t crs = FlagBytesEqualTo(in, kCR);
    const std::uint64_t lfs = FlagBytesEqualTo(in, kLF);
    std::uint64_t dropped = lfs | (crs & AfterCr(crs, lfs, afterCr));
    std::size_t start = 0;
    for (; dropped != 0; dropped &= dropped - 1) {
      const auto at = static_cast<std::size_t>(std::countr_zero(dropped));
      Copy64(in + start, o);
      o += at - start;
      start = at + 1;
    }
    Copy64(in + start, o);
    o += 64 - start;
  }
}
#endif

// Appends the prepared form of `raw` to `out`, which holds `size` bytes ending a prepared text so
// far (at least its leading CR) and has room for raw.size() + 8 more; returns the new size. LF is
// dropped and a CR right after a CR is dropped; everything else is copied, many bytes at a time
// between line ends. No store reaches past the room: a run is stored whole only where at least as
// many raw bytes follow it.
std::size_t AppendPrepared(std::span<const std::uint8_t> raw, std::uint8_t* out, std::size_t size) {
  const std::uint8_t* in = raw.data();
  const std::uint8_t* const end = in + raw.size();
  std::uint8_t* o = out + size;
#if defined(K7KIT_AVX2_PATH)
  if (ActivePath() == PreparationPath::kAvx2) AppendPreparedAvx2(in, end, o);  // the rest goes on below
#endif
  // Takes the CR or LF at `in`, and the LF of a CR LF with it: a line end costs one stop, not two.
  const auto takeLineEnd = [&] {
    if (*in++ == kCR) {
      if (o[-1] != kCR) *o++ = kCR;
      if (in < end && *in == kLF) ++in;
    }
  };
#if defined(__SSE2__)
  // Sixteen bytes at a time where the processor has the instructions for it.
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCR));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLF));
  while (end - in >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), chunk);  // only the bytes before a line end count
    const auto lineEnds = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf))));
    if (lineEnds == 0) {
      in += 16;
      o += 16;
      continue;
    }
    const int run = std::countr_zero(lineEnds);
    in += run;
    o += run;
    takeLineEnd();
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    while (end - in >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in, 8);
      std::memcpy(o, &word, 8);  // stored whole; only the bytes before a line end count
      const std::uint64_t lineEnds = BytesEqualTo(word, kCR) | BytesEqualTo(word, kLF);
      if (lineEnds == 0) {
        in += 8;
        o += 8;
        continue;
      }
      const int run = std::countr_zero(lineEnds) / 8;
      in += run;
      o += run;
      takeLineEnd();
    }
  }
  while (in < end) {
    if (*in == kCR || *in == kLF) {
      takeLineEnd();
    } else {
      *o++ = *in++;
    }
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace

bool IsAvailable(PreparationPath path) {
  if (path == PreparationPath::kBaseline) return true;
#if defined(K7KIT_AVX2_PATH)
  return platform::HasAvx2();
#else
  return false;
#endif
}

void UsePreparationPath(PreparationPath path) {
  if (!IsAvailable(path)) throw RunTimeError("this processor cannot run that preparation path");
  ActivePath() = path;
}

ByteBuffer PrepareText(const ByteBuffer& raw) {
  platform::Bytes prepared(raw.Size() + kSlack);
  prepared[0] = kCR;
  std::size_t size = AppendPrepared(raw.Bytes(), prepared.data(), 1);
  if (prepared[size - 1] != kCR) prepared[size++] = kCR;
  prepared.resize(size);
  return ByteBuffer(std::move(prepared));
}

FilledPayload PreparedBytes::Fill(std::span<std::uint8_t> payload) {
  const std::size_t count = std::min(payload.size(), text_.size());
  const FilledPayload filled = {count, tape::CopyAndSum(text_.first(count), payload.data())};
  text_ = text_.subspan(count);
  return filled;
}

PreparedListing::Reader::Reader(platform::InputFile& file, std::size_t pieceSize)
    : file_(file), pieceSize_(pieceSize) {}

PreparedListing::Reader::Piece& PreparedListing::Reader::WithRoom(Piece& piece) const {
  if (piece.bytes.size() == 0) piece.bytes = PageBuffer(pieceSize_);
  return piece;
}

std::span<const std::uint8_t> PreparedListing::Reader::Next() {
  Piece& piece = WithRoom(pieces_[next_]);
  if (readAhead_ > 0) {
    reads_.WaitUntilLeft(--readAhead_);
  } else {
    piece.size = file_.Read(piece.bytes.data(), pieceSize_);
  }
  if (piece.size < 0) throw ListingReadError("the listing cannot be read");
  // A full piece says that more may follow: the next ones are read while this one is prepared. A
  // short one is most likely the last, and the read that finds the end needs no thread.
  if (static_cast<std::size_t>(piece.size) == pieceSize_) {
    for (; readAhead_ < kPieces - 1; ++readAhead_) {
      Piece& ahead = WithRoom(pieces_[(next_ + 1 + readAhead_) % kPieces]);
      reads_.Push([this, &ahead] { ahead.size = file_.Read(ahead.bytes.data(), pieceSize_); });
    }
  }
  next_ = (next_ + 1) % kPieces;
  return {piece.bytes.data(), static_cast<std::size_t>(piece.size)};
}

PreparedListing::PreparedListing(const std::string& path, ListingPieceSizes sizes)
    : preparedPieceSize_(std::min(sizes.prepared, sizes.read)),
      reader_(file_, sizes.read),
      prepared_(1 + preparedPieceSize_ + kSlack) {
  if (!file_.Open(path)) throw RunTimeError("the listing cannot be opened");
  unprepared_ = reader_.Next();
  if (unprepared_.empty()) throw RunTimeError("a byte buffer cannot be sized to zero bytes");
  prepared_[0] = kCR;  // the leading CR, handed out first
  size_ = 1;
  PrepareUnprepared();
}

FilledPayload PreparedListing::Fill(std::span<std::uint8_t> payload) {
  FilledPayload filled;
  while (filled.size < payload.size()) {
    if (next_ == size_ && !PrepareNextPiece()) break;
    const std::size_t count = std::min(payload.size() - filled.size, size_ - next_);
    const std::uint8_t sum = tape::CopyAndSum({prepared_.data() + next_, count}, payload.data() + filled.size);
    filled.sum = static_cast<std::uint8_t>(filled.sum + sum);
    next_ += count;
    filled.size += count;
  }
  return filled;
}

bool PreparedListing::PrepareNextPiece() {
  if (endOfFile_) return false;
  if (unprepared_.empty()) unprepared_ = reader_.Next();
  prepared_[0] = prepared_[size_ - 1];  // the last byte handed out, for folding a CR after it
  next_ = size_ = 1;
  if (unprepared_.empty()) {
    endOfFile_ = true;
    if (prepared_[0] != kCR) prepared_[size_++] = kCR;  // the text always ends with a CR
    return size_ > next_;
  }
  PrepareUnprepared();
  return true;
}

void PreparedListing::PrepareUnprepared() {
  const auto piece = unprepared_.first(std::min(unprepared_.size(), preparedPieceSize_));
  unprepared_ = unprepared_.subspan(piece.size());
  size_ = AppendPrepared(piece, prepared_.data(), size_);
}
