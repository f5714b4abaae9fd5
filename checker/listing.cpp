#include "checker/listing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MainMod {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// One bit a byte of the 64 bytes at `block` for each kind of byte looked for.
struct BlockBits {
  std::uint64_t lineEnds = 0;
  std::uint64_t apostrophes = 0;
  std::uint64_t beyondAscii = 0;
};

BlockBits ScanBytes(const char* block) {
  BlockBits bits;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i apostrophe = _mm_set1_epi8('\'');
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const auto bitsOf = [&](__m128i flags) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(flags))} << (16 * part);
    };
    bits.lineEnds |= bitsOf(_mm_cmpeq_epi8(bytes, cr));
    bits.apostrophes |= bitsOf(_mm_cmpeq_epi8(bytes, apostrophe));
    bits.beyondAscii |= bitsOf(bytes);  // the top bit of each byte
  }
#else
  for (int i = 0; i < 64; ++i) {
    bits.lineEnds |= std::uint64_t{block[i] == '\r'} << i;
    bits.apostrophes |= std::uint64_t{block[i] == '\''} << i;
    bits.beyondAscii |= std::uint64_t{static_cast<unsigned char>(block[i]) >= 0x80} << i;
  }
#endif
  return bits;
}

}  // namespace

Listing::Listing(platform::InputFile& file, std::size_t pieceSize)
    : file_(file), buffer_(std::max(pieceSize, kUtf8ByteOrderMark.size())) {
  while (end_ < kUtf8ByteOrderMark.size() && !fileEnded_) Refill();
  if (std::string_view(buffer_.data(), end_).starts_with(kUtf8ByteOrderMark) && IsUtf8()) {
    aheadTaken_ = kUtf8ByteOrderMark.size();  // the whole file is ahead by now, the mark first
  }
}

bool Listing::AtEnd() {
  if (next_ == end_ && !fileEnded_) Refill();
  return next_ == end_;
}

void Listing::ScanBlock(std::size_t start) {
  static_assert(kBlockSize == 64, "one bit a byte in a 64-bit word");
  blockStart_ = start;
  const std::size_t size = std::min(kBlockSize, end_ - start);
  BlockBits bits;
  if (size == kBlockSize) {
    bits = ScanBytes(buffer_.data() + start);
  } else {
    char last[kBlockSize] = {};  // the end of what was read, padded with bytes of none of the kinds
    if (size > 0) std::memcpy(last, buffer_.data() + start, size);
    bits = ScanBytes(last);
  }
  lineEnds_ = bits.lineEnds;
  apostrophes_ = bits.apostrophes;
  beyondAscii_ = bits.beyondAscii;
}

void Listing::Refill() {
  const std::size_t kept = end_ - next_;
  std::memmove(buffer_.data(), buffer_.data() + next_, kept);
  next_ = 0;
  end_ = kept;
  if (end_ == buffer_.size()) buffer_.resize(2 * buffer_.size());  // one line fills the buffer
  const std::size_t got = ReadMore(buffer_.data() + end_, buffer_.size() - end_);
  fileEnded_ = got == 0;
  end_ += got;
  ScanBlock(0);
}

std::size_t Listing::ReadMore(char* data, std::size_t size) {
  if (readAhead_) {
    const std::size_t taken = std::min(size, ahead_.size() - aheadTaken_);
    std::memcpy(data, ahead_.data() + aheadTaken_, taken);
    aheadTaken_ += taken;
    return taken;
  }
  const std::ptrdiff_t got = file_.Read(reinterpret_cast<std::uint8_t*>(data), size);
  if (got < 0) throw ListingReadFailure{errno};
  fileBytesRead_ += static_cast<std::size_t>(got);
  return static_cast<std::size_t>(got);
}

void Listing::ReadAhead() {
  ahead_.assign(buffer_.data() + next_, buffer_.data() + end_);
  end_ = next_;  // the lines read stay where they are; the next ones come from ahead_
  lineEnds_ = apostrophes_ = beyondAscii_ = 0;
  readAhead_ = true;
  // Room for what the file's size promises, and a byte more so that the last read sees the end.
  const std::size_t promised = file_.SizeHint() - std::min(file_.SizeHint(), fileBytesRead_);
  ahead_.reserve(ahead_.size() + promised + 1);
  for (bool more = !fileEnded_; more;) {
    const std::size_t filled = ahead_.size();
    ahead_.resize(filled < ahead_.capacity() ? ahead_.capacity() : filled + buffer_.size());
    const std::ptrdiff_t got = file_.Read(reinterpret_cast<std::uint8_t*>(ahead_.data() + filled),
                                          ahead_.size() - filled);
    if (got < 0) throw ListingReadFailure{errno};
    more = got > 0;
    ahead_.resize(filled + static_cast<std::size_t>(got));
  }
  fileEnded_ = ahead_.empty();
}

bool Listing::IsUtf8() {
  if (!utf8_) {
    // Only the lines not read yet can still tell, unless one read already did.
    if (linesAreUtf8_) ReadAhead();
    utf8_ = linesAreUtf8_ && platform::IsValidUtf8(std::string_view(ahead_.data(), ahead_.size()));
  }
  return *utf8_;
}

std::size_t Listing::CharacterCount(std::string_view line) {
  const std::size_t asUtf8 = platform::CharacterCount(line);
  if (asUtf8 == line.size()) return asUtf8;  // no multi-byte character: one a byte either way
  return IsUtf8() ? asUtf8 : line.size();    // reading ahead leaves the line read last alone
}

std::string Listing::ToUtf8(std::string_view line) {
  if (IsUtf8()) return std::string(line);
  std::string text;
  for (char c : line) {
    platform::AppendUtf8(text, platform::Windows1252ToUnicode(static_cast<std::uint8_t>(c)));
  }
  return text;
}

}  // namespace MainMod
