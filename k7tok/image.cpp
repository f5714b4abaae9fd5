#include "k7tok/image.h"

#include "tape/file_writer.h"

namespace k7tok {
namespace {

// The header block of a stored program named `name`.
tape::FileHeader BasicHeader(const tape::CassetteName& name) {
  return {
      .name = name,
      .extension = tape::kBasicExtension,
      .fileType = tape::FileType::kBasic,
      .mode = tape::Mode::kBinary,
      .modeCopy = static_cast<std::uint8_t>(tape::Mode::kBinary),
  };
}

}  // namespace

std::vector<std::uint8_t> Mo5Image(const tape::CassetteName& name, std::span<const std::uint8_t> storedProgram) {
  return tape::FileImage<tape::kMo5Layout>(BasicHeader(name), storedProgram);
}

std::vector<std::uint8_t> To7Image(const tape::CassetteName& name, std::span<const std::uint8_t> storedProgram) {
  return tape::FileImage<tape::kTo7Layout>(BasicHeader(name), storedProgram);
}

}  // namespace k7tok
