/*
 * Checks that a stream partly read and then replayed comes out whole from its first byte, wherever
 * the kept bytes end and whatever the size of the reads.
 */
#include "k7cat/replayable_source.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace k7cat {
namespace {

std::vector<std::uint8_t> ReadAll(tape::ByteSource& source, std::size_t piece) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> buffer(piece);
  for (std::ptrdiff_t got; (got = source.Read(buffer.data(), piece)) > 0;) {
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
  }
  return bytes;
}

TEST(ReplayableSource, GivesWhatWasReadAgainThenTheRest) {
  std::vector<std::uint8_t> stream(1000);
  std::iota(stream.begin(), stream.end(), 0);
  // 0 replays with nothing kept; 1000 keeps the whole stream, so the source is already at its end
  // when the replay runs out.
  for (const std::size_t readFirst : {0, 1, 300, 1000}) {
    for (const std::size_t piece : {1, 7, 4096}) {
      SCOPED_TRACE(testing::Message() << "first " << readFirst << ", pieces of " << piece);
      tape::MemorySource memory(stream);
      ReplayableSource source(memory);
      std::vector<std::uint8_t> first(readFirst);
      ASSERT_EQ(static_cast<std::ptrdiff_t>(readFirst), source.Read(first.data(), readFirst));
      source.Replay();
      EXPECT_EQ(stream, ReadAll(source, piece));
    }
  }
}

}  // namespace
}  // namespace k7cat
