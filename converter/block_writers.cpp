#include "converter/block_writers.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

constexpr std::uint8_t kBasicExtension[tape::kExtensionLength] = {'B', 'A', 'S'};

// Room for the longest block of either family, built in place: the payload goes straight to its
// offset, and the frame is put around it.
using BlockBuffer = std::array<std::uint8_t, std::max(tape::kMo5Layout.MaxBlockLength(),
                                                      tape::kTo7Layout.MaxBlockLength())>;

// One listing as a BASIC program in text: a header block that names it, data blocks as full as the
// layout allows (the last holds what remains), and an end block.
void WriteImage(const tape::Layout& layout, ByteSink& file, const CassetteName& cassetteName,
                PreparedText& preparedText) {
  BlockBuffer block{};
  const auto payload = std::span(block).subspan(layout.PrefixLength());
  const auto writeBlock = [&](tape::BlockType type, std::size_t size) {
    file.Write(std::span(block).first(tape::FrameBlock(layout, type, size, block)));
  };

  tape::WriteHeaderPayload(layout, cassetteName, kBasicExtension, tape::FileType::kBasic,
                           tape::Mode::kText, payload);
  writeBlock(tape::BlockType::kHeader, layout.headerPayloadLength);
  while (const std::size_t size = preparedText.Fill(payload.first(layout.dataCapacity))) {
    writeBlock(tape::BlockType::kData, size);
  }
  writeBlock(tape::BlockType::kEnd, 0);
}

}  // namespace

void WriteMo5Image(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText) {
  WriteImage(tape::kMo5Layout, file, cassetteName, preparedText);
}

void WriteTo7Image(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText) {
  WriteImage(tape::kTo7Layout, file, cassetteName, preparedText);
}
