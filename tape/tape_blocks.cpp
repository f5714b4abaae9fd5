#include "tape/tape_blocks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tape {
namespace {

constexpr std::size_t kNone = kNotFound;

// Where the first leader's end starts among `bytes`, at `from` or after; kNone when none does.
std::size_t FindLeaderEnd(const Layout& layout, std::span<const std::uint8_t> bytes, std::size_t from) {
  return tape::FindLeaderEnd(layout, bytes.data(), from, bytes.size());
}

// `count` bytes of `bytes` without the filler bytes that end them.
std::size_t WithoutTrailingFiller(const Layout& layout, std::span<const std::uint8_t> bytes, std::size_t count) {
  while (count > 0 && bytes[count - 1] == layout.fillerByte) --count;
  return count;
}

// The part of `gap` a loader may read: from its first byte that is neither filler nor in a
// signature to its last; empty when there is none.
std::span<const std::uint8_t> Unframed(const Layout& layout, std::span<const std::uint8_t> gap) {
  std::size_t first = kNone;
  std::size_t end = 0;
  for (std::size_t i = 0; i < gap.size();) {
    if (gap[i] == layout.fillerByte) {
      ++i;
    } else if (const std::size_t signature = SignatureLength(gap.data() + i, gap.size() - i); signature > 0) {
      i += signature;
    } else {
      if (first == kNone) first = i;
      end = ++i;
    }
  }
  if (first == kNone) return {};
  return gap.subspan(first, end - first);
}

}  // namespace

BlockExtent ExtentOf(const Layout& layout, std::span<const std::uint8_t> bytes) {
  if (HoldsAsBlock(layout, bytes)) return {bytes.size()};
  const bool whole = bytes.size() >= 2 && bytes.size() == AnnouncedLength(layout, bytes[1]);
  if (const std::size_t leader = FindLeaderEnd(layout, bytes, 0); leader != kNone) {
    return {WithoutTrailingFiller(layout, bytes, leader), leader + 3};
  }
  return {whole ? bytes.size() : WithoutTrailingFiller(layout, bytes, bytes.size())};
}

std::size_t LeaderAfterCut(const Layout& layout, std::span<const std::uint8_t> held, std::span<const std::uint8_t> next) {
  const std::size_t announced = ReadLength(layout, held);
  const std::size_t window = announced - std::min(announced, held.size());
  const std::size_t longest = window > 3 ? window - 2 : 1;
  std::vector<std::uint8_t> read;
  for (std::size_t leader = longest; leader >= 1; --leader) {
    read.assign(held.begin(), held.end());
    read.insert(read.end(), leader, layout.fillerByte);
    read.insert(read.end(), std::begin(layout.sync), std::end(layout.sync));
    read.insert(read.end(), next.begin(), next.end());
    if (read.size() < announced || held.size() < 2) return leader;  // what comes after them decides
    read.resize(announced);
    if (!HoldsAsBlock(layout, read)) return leader;
  }
  return longest;
}

TapeBlocks BlocksOf(std::span<const std::uint8_t> image, const ImageStart& start) {
  const Layout& layout = LayoutOf(start.family);
  TapeBlocks found;
  const std::size_t tapeStart = static_cast<std::size_t>(std::min<std::uint64_t>(start.tapeOffset, image.size()));
  // The sync bytes of the next block: after a leader's end, or bare when the image has no leader.
  std::size_t sync = kNone;
  if (const std::size_t leader = FindLeaderEnd(layout, image, tapeStart); leader != kNone) {
    sync = leader + 1;
  } else {
    sync = FindSync(layout, image.data(), tapeStart, image.size());
  }
  found.unframedFirst = Unframed(layout, image.subspan(tapeStart, (sync == kNone ? image.size() : sync) - tapeStart));
  while (sync != kNone) {
    const std::size_t after = sync + 2;
    std::size_t available = image.size() - after;
    if (available >= 2) available = std::min(available, AnnouncedLength(layout, image[after + 1]));
    const std::span<const std::uint8_t> bytes = image.subspan(after, available);
    const BlockExtent extent = ExtentOf(layout, bytes);
    TapeBlock& block = found.blocks.emplace_back();
    block.offset = sync;
    block.afterSync = bytes.first(extent.length);
    block.cut = extent.length < 2 || extent.length < AnnouncedLength(layout, bytes[1]);
    const std::size_t end = after + extent.length;
    if (extent.next != BlockExtent::kNoNext) {
      sync = after + extent.next - 2;
      continue;  // nothing but the leader between the two
    }
    const std::size_t leader = FindLeaderEnd(layout, image, end);
    sync = leader == kNone ? kNone : leader + 1;
    block.unframed = Unframed(layout, image.subspan(end, (leader == kNone ? image.size() : leader) - end));
  }
  return found;
}

}  // namespace tape
