#include "converter/prepared_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;

// Room for the final CR and for the word-wide stores of AppendPrepared.
constexpr std::size_t kSlack = 16;

// A word in which each byte equal to `byte` has its top bit set, and the lowest such flag is exact.
std::uint64_t BytesEqualTo(std::uint64_t word, std::uint8_t byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighBits;
}

// Appends the prepared form of `raw` to `out`, which holds `size` bytes ending a prepared text so
// far (at least its leading CR) and has room for raw.size() + 8 more; returns the new size. LF is
// dropped and a CR right after a CR is dropped; everything else is copied, eight bytes at a time
// between line ends.
std::size_t AppendPrepared(std::span<const std::uint8_t> raw, std::uint8_t* out, std::size_t size) {
  const std::uint8_t* in = raw.data();
  const std::uint8_t* const end = in + raw.size();
  std::uint8_t* o = out + size;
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

ByteBuffer PrepareText(const ByteBuffer& raw) {
  platform::Bytes prepared(raw.Size() + kSlack);
  prepared[0] = kCR;
  std::size_t size = AppendPrepared(raw.Bytes(), prepared.data(), 1);
  if (prepared[size - 1] != kCR) prepared[size++] = kCR;
  prepared.resize(size);
  return ByteBuffer(std::move(prepared));
}

std::size_t PreparedBytes::Fill(std::span<std::uint8_t> payload) {
  const std::size_t count = std::min(payload.size(), text_.size());
  std::copy_n(text_.begin(), count, payload.begin());
  text_ = text_.subspan(count);
  return count;
}

PreparedListing::PreparedListing(const std::string& path, std::size_t pieceSize)
    : raw_(pieceSize), prepared_(1 + pieceSize + kSlack) {
  if (!file_.Open(path)) throw RunTimeError("the listing cannot be opened");
  prepared_[0] = kCR;  // the leading CR, handed out first
  size_ = 1;
  const std::ptrdiff_t got = file_.Read(raw_.data(), raw_.size());
  if (got < 0) throw RunTimeError("the listing cannot be read");
  if (got == 0) throw RunTimeError("a byte buffer cannot be sized to zero bytes");
  size_ = AppendPrepared({raw_.data(), static_cast<std::size_t>(got)}, prepared_.data(), size_);
}

std::size_t PreparedListing::Fill(std::span<std::uint8_t> payload) {
  std::size_t filled = 0;
  while (filled < payload.size()) {
    if (next_ == size_ && !PrepareNextPiece()) break;
    const std::size_t count = std::min(payload.size() - filled, size_ - next_);
    std::memcpy(payload.data() + filled, prepared_.data() + next_, count);
    next_ += count;
    filled += count;
  }
  return filled;
}

bool PreparedListing::PrepareNextPiece() {
  if (endOfFile_) return false;
  prepared_[0] = prepared_[size_ - 1];  // the last byte handed out, for folding a CR after it
  next_ = size_ = 1;
  const std::ptrdiff_t got = file_.Read(raw_.data(), raw_.size());
  if (got < 0) throw ListingReadError("the listing cannot be read");
  if (got == 0) {
    endOfFile_ = true;
    if (prepared_[0] != kCR) prepared_[size_++] = kCR;  // the text always ends with a CR
    return size_ > next_;
  }
  size_ = AppendPrepared({raw_.data(), static_cast<std::size_t>(got)}, prepared_.data(), size_);
  return true;
}
