#include "k7cat/text_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "basic/accents.h"

namespace k7cat {
namespace {

// The bytes of a listing dense in what the copy looks for: CRs, accent prefixes, and high bytes
// that carry the sum over 256.
std::vector<std::uint8_t> Text(std::size_t size, std::uint32_t seed) {
  static constexpr std::uint8_t kBytes[] = {0x0D, basic::kAccentPrefix, 'A', ' ', 0xFF, 0x80, 0x0A, 0x41};
  std::vector<std::uint8_t> text(size);
  for (std::uint8_t& byte : text) {
    seed = seed * 1103515245u + 12345u;
    byte = (seed >> 16) % 3 == 0 ? static_cast<std::uint8_t>(seed >> 8) : kBytes[(seed >> 24) % 8];
  }
  return text;
}

// The copy chosen for the processor gives what the byte-at-a-time copy gives, for every length
// around its thirty-two-byte steps and for a data block's, and writes no byte past the text.
TEST(TextCopy, TheChosenCopyMatchesThePortableOne) {
  constexpr std::size_t kGuard = 40;
  constexpr std::uint8_t kUntouched = 0xA5;
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 100; ++size) sizes.push_back(size);
  sizes.insert(sizes.end(), {254, 255});
  for (std::size_t size : sizes) {
    for (std::uint32_t seed = 0; seed < 4; ++seed) {
      for (std::uint8_t lineEnd : {std::uint8_t{'\n'}, std::uint8_t{0x0D}}) {
        SCOPED_TRACE(testing::Message() << "size " << size << ", seed " << seed << ", line end " << int{lineEnd});
        const std::vector<std::uint8_t> text = Text(size, seed);
        std::vector<std::uint8_t> chosen(size + kGuard, kUntouched);
        std::vector<std::uint8_t> portable(size + kGuard, kUntouched);
        const CopiedText fast = CopyWithLineEnds(text.data(), size, chosen.data(), lineEnd);
        const CopiedText slow = CopyWithLineEndsPortable(text.data(), size, portable.data(), lineEnd);
        EXPECT_EQ(slow.sum, fast.sum);
        EXPECT_EQ(slow.accentPrefix, fast.accentPrefix);
        EXPECT_EQ(portable, chosen);
      }
    }
  }
}

}  // namespace
}  // namespace k7cat
