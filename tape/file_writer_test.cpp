/*
 * Checks WriteFile byte for byte on a three-byte file in both tape layouts. FileOf writes the
 * content into a MemoryImage through a fill callback, and each test compares the image with blocks
 * spelled out by hand, checksums included.
 */
#include "tape/file_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace tape {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Filled {
  std::size_t size;
  std::uint8_t sum;
};

// kTokenized holds spans onto these arrays, not copies, so they must live as long as it does.
constexpr std::uint8_t kName[kNameLength] = {'P', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr std::uint8_t kBas[kExtensionLength] = {'B', 'A', 'S'};
constexpr FileHeader kTokenized = {kName, kBas, FileType::kBasic, Mode::kBinary, 0x00};

// Gives the whole content in one call, so it must fit in a single data block of the layout.
template <const Layout& layout>
Bytes FileOf(const Bytes& content) {
  MemoryImage image;
  bool given = false;
  WriteFile<layout>(image, kTokenized, [&](std::span<std::uint8_t> payload) {
    // WriteFile asks again after each data block; a size of 0 makes it write the end block and
    // stop.
    if (given) return Filled{0, 0};
    given = true;
    std::copy(content.begin(), content.end(), payload.begin());
    return Filled{content.size(), ByteSum(content)};
  });
  return std::move(image).Bytes();
}

Bytes Repeated(std::size_t count, std::uint8_t byte) { return Bytes(count, byte); }
Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A header of a binary file carries its mode twice: 00 00 where a text file has FF FF.
const Bytes kHeaderFields = {'P', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'B', 'A', 'S', 0x00, 0x00, 0x00};

TEST(WriteFile, Mo5TokenizedFile) {
  // The header fields sum to 0x206, so the checksum is 0x100 - 0x06 = 0xFA; the data sums to 0xC6,
  // which gives 0x3A.
  const Bytes expected = Joined({
      Repeated(16, 0x01), {0x3C, 0x5A, 0x00, 0x10}, kHeaderFields, {0xFA},  // header: 14 + 2, -sum
      Repeated(16, 0x01), {0x3C, 0x5A, 0x01, 0x05, 'A', 'B', 'C', 0x3A},     // data: 3 + 2, -sum
      Repeated(16, 0x01), {0x3C, 0x5A, 0xFF, 0x02, 0x00},                    // end
  });
  EXPECT_EQ(expected, FileOf<kMo5Layout>({'A', 'B', 'C'}));
}

TEST(WriteFile, To7TokenizedFile) {
  const Bytes expected = Joined({
      Repeated(10, 0xFF), {0x01, 0x3C, 0x00, 0x14}, kHeaderFields, Repeated(6, 0x00), {0x1A},  // type + 20 + sum
      Repeated(10, 0xFF), {0x01, 0x3C, 0x01, 0x03, 'A', 'B', 'C', 0xCA},                      // 1 + 3 + sum
      Repeated(10, 0xFF), {0x01, 0x3C, 0xFF, 0x00, 0xFF},                                     // end
  });
  EXPECT_EQ(expected, FileOf<kTo7Layout>({'A', 'B', 'C'}));
}

}  // namespace
}  // namespace tape
