#include "tape/tape_blocks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tape {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Where the first leader's end and sync bytes (filler, then both sync bytes) start among `bytes`,
// at `from` or after; kNone when none do. memchr finds the candidates by the last sync byte.
std::size_t FindLeaderEnd(const Layout& layout, std::span<const std::uint8_t> bytes, std::size_t from) {
  for (std::size_t last = from + 2; last < bytes.size(); ++last) {
    const auto* found = static_cast<const std::uint8_t*>(std::memchr(bytes.data() + last, layout.sync[1], bytes.size() - last));
    if (found == nullptr) break;
    last = static_cast<std::size_t>(found - bytes.data());
    if (bytes[last - 1] == layout.sync[0] && bytes[last - 2] == layout.fillerByte) return last - 2;
  }
  return kNone;
}

// The first sync bytes at `from` or after, with no leader before them; kNone when there are none.
std::size_t FindBareSync(const Layout& layout, std::span<const std::uint8_t> bytes, std::size_t from) {
  for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == layout.sync[0] && bytes[i + 1] == layout.sync[1]) return i;
  }
  return kNone;
}

// `count` bytes of `bytes` without the filler bytes that end them.
std::size_t WithoutTrailingFiller(const Layout& layout, std::span<const std::uint8_t> bytes, std::size_t count) {
  while (count > 0 && bytes[count - 1] == layout.fillerByte) --count;
  return count;
}

// The part of `gap` a loader may read: from its first byte that is neither filler nor in a
// signature to its last; empty when there is none.
std::span<const std::uint8_t> Unframed(const Layout& layout, std::span<const std::uint8_t> gap) {
  const auto signatureAt = [&](std::size_t i) -> std::size_t {
    for (std::string_view signature : kEmulatorSignatures) {
      if (gap.size() - i >= signature.size() && std::equal(signature.begin(), signature.end(), gap.begin() + i)) {
        return signature.size();
      }
    }
    return 0;
  };
  std::size_t first = kNone;
  std::size_t end = 0;
  for (std::size_t i = 0; i < gap.size();) {
    if (gap[i] == layout.fillerByte) {
      ++i;
    } else if (const std::size_t signature = signatureAt(i); signature > 0) {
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
  const bool whole = bytes.size() >= 2 && bytes.size() == AnnouncedLength(layout, bytes[1]);
  if (whole) {
    const std::uint8_t expected = Checksum(layout, static_cast<BlockType>(bytes[0]), bytes[1],
                                           ByteSum(bytes.subspan(2, bytes.size() - 3)));
    if (bytes.back() == expected) return {bytes.size()};
  }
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
    const auto payload = std::span(read).subspan(2, announced - 3);
    if (read.back() != Checksum(layout, static_cast<BlockType>(read[0]), read[1], ByteSum(payload))) return leader;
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
    sync = FindBareSync(layout, image, tapeStart);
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
