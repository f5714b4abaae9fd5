#pragma once

// The copy every byte of every listing saved as text goes through on its way out: its line ends
// made and its bytes summed in one pass.
#include <cstddef>
#include <cstdint>

namespace k7cat {

/// What a copy of a listing's text found on the way.
struct CopiedText {
  std::uint8_t sum = 0;       // of its bytes modulo 256, on which its block's checksum is checked
  bool accentPrefix = false;  // a 0x16 is among them: an accented letter may start there
};

/// The copy every byte of every listing goes through, chosen once for the processor.
using TextCopy = CopiedText (*)(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::uint8_t lineEnd);
extern const TextCopy kTextCopy;

/// Copies `size` bytes from `in` to `out`, each CR made `lineEnd`, and sums them and looks for an
/// accent prefix on the way; thirty-two bytes at a time on a processor that can.
inline CopiedText CopyWithLineEnds(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                   std::uint8_t lineEnd) {
  return kTextCopy(in, size, out, lineEnd);
}

/// The same, a byte at a time: what the fast copy must match.
CopiedText CopyWithLineEndsPortable(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                    std::uint8_t lineEnd);

}  // namespace k7cat
