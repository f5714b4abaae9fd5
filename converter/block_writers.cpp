#include "converter/block_writers.h"

#include <span>

namespace {

constexpr std::uint8_t kBasicExtension[tape::kExtensionLength] = {'B', 'A', 'S'};

// One listing as a BASIC program in text: a header block that names it, data blocks as full as the
// layout allows (the last holds what remains), and an end block. Each block is built in place in
// the file's buffer: the payload goes straight to its offset, and the frame is put around it. The
// layout is a constant, so that framing a block costs a few stores.
template <const tape::Layout& layout>
void WriteImage(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText) {
  const auto nextBlock = [&] { return file.Room(layout.MaxBlockLength()); };
  std::span<std::uint8_t> block = nextBlock();
  const auto payload = [&] { return block.subspan(layout.PrefixLength()); };

  tape::WriteHeaderPayload(layout, cassetteName, kBasicExtension, tape::FileType::kBasic,
                           tape::Mode::kText, payload());
  file.Append(tape::FrameBlock(layout, tape::BlockType::kHeader, layout.headerPayloadLength, block));
  for (;;) {
    block = nextBlock();
    const FilledPayload filled = preparedText.Fill(payload().first(layout.dataCapacity));
    if (filled.size == 0) break;
    file.Append(tape::FrameBlock(layout, tape::BlockType::kData, filled.size, filled.sum, block));
  }
  file.Append(tape::FrameBlock(layout, tape::BlockType::kEnd, 0, block));
}

}  // namespace

void WriteMo5Image(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText) {
  WriteImage<tape::kMo5Layout>(file, cassetteName, preparedText);
}

void WriteTo7Image(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText) {
  WriteImage<tape::kTo7Layout>(file, cassetteName, preparedText);
}
