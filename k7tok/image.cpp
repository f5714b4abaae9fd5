/*
 * Lays a stored program out as a cassette image in memory, through one template shared by both
 * machines: only the layout given to it differs.
 */
#include "k7tok/image.h"

#include <algorithm>

#include "tape/file_writer.h"

namespace k7tok {
namespace {

struct Filled {
  std::size_t size;
  std::uint8_t sum;
};

template <const tape::Layout& layout>
std::vector<std::uint8_t> ImageOf(const tape::CassetteName& name, std::span<const std::uint8_t> storedProgram) {
  const tape::FileHeader header = {
      .name = name,
      .extension = tape::kBasicExtension,
      .fileType = tape::FileType::kBasic,
      .mode = tape::Mode::kBinary,
      .modeCopy = static_cast<std::uint8_t>(tape::Mode::kBinary),
  };
  tape::MemoryImage image;  // a stored program is 64 KB at most
  // Each call takes what the payload can hold, or what is left, and moves `storedProgram` past it,
  // so the next call goes on from there. With payloads of 254 bytes, a program of 600 gives 254,
  // 254 and 92.
  tape::WriteFile<layout>(image, header, [&](std::span<std::uint8_t> payload) {
    const std::span<const std::uint8_t> next = storedProgram.first(std::min(payload.size(), storedProgram.size()));
    storedProgram = storedProgram.subspan(next.size());
    return Filled{next.size(), tape::CopyAndSum(next, payload.data())};
  });
  return std::move(image).Bytes();
}

}  // namespace

std::vector<std::uint8_t> Mo5Image(const tape::CassetteName& name, std::span<const std::uint8_t> storedProgram) {
  return ImageOf<tape::kMo5Layout>(name, storedProgram);
}

std::vector<std::uint8_t> To7Image(const tape::CassetteName& name, std::span<const std::uint8_t> storedProgram) {
  return ImageOf<tape::kTo7Layout>(name, storedProgram);
}

}  // namespace k7tok
