/*
 * Writes a prepared listing as a cassette image through one template, instantiated with each
 * machine's layout, so that the two public functions differ only in that layout.
 */
#include "converter/block_writers.h"

#include "tape/file_writer.h"

namespace {

// One listing as a BASIC program in text.
template <const tape::Layout& layout>
void WriteImage(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText) {
  const tape::FileHeader header = {
      .name = cassetteName,
      .extension = tape::kBasicExtension,
      .fileType = tape::FileType::kBasic,
      .mode = tape::Mode::kText,
      .modeCopy = static_cast<std::uint8_t>(tape::Mode::kText),
  };
  // The text is pulled through this callback into the span it is given, so nothing here holds the
  // whole text.
  tape::WriteFile<layout>(file, header, [&](std::span<std::uint8_t> payload) { return preparedText.Fill(payload); });
}

}  // namespace

void WriteMo5Image(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText) {
  WriteImage<tape::kMo5Layout>(file, cassetteName, preparedText);
}

void WriteTo7Image(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText) {
  WriteImage<tape::kTo7Layout>(file, cassetteName, preparedText);
}
