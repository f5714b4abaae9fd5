// Any bytes as the payload of a tokenized program, listed in each BASIC: no crash, and the listing
// keeps its promises: the same text, faults and notes however the payload is cut into blocks, each
// fault in a block that was taken, the same count and BASIC for a list as for a listing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "k7cat/program_listing.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// Everything a listing gives, in order, with the block numbers kept apart.
struct Transcript final : k7cat::ListingSink {
  std::string events;
  std::vector<std::uint64_t> blocks;

  void ListingText(std::string_view text) override { events.append(text); }
  void ProgramFaultFound(const k7cat::ProgramFault& fault) override {
    events += "\nfault " + (fault.line ? std::to_string(*fault.line) : "-") + ": " + fault.what + "\n";
    blocks.push_back(fault.block);
  }
  void ProgramNote(const std::string& what) override { events += "\nnote " + what + "\n"; }
};

struct Listed {
  Transcript transcript;
  k7cat::ProgramSummary summary;
};

// Lists `payload` given in blocks of the sizes that `cuts` draws, over and over.
Listed List(k7cat::ProgramListing& listing, basic::Dialect dialect, bool mayBeBasic128,
            std::span<const std::uint8_t> payload, std::span<const std::uint8_t> cuts, bool withText) {
  listing.Begin(dialect, mayBeBasic128);
  // Empty blocks too, but never only those: without a size above 0 the rest is one block.
  const bool progress = std::any_of(cuts.begin(), cuts.end(), [](std::uint8_t c) { return c > 0; });
  std::uint64_t block = 0;
  for (std::size_t at = 0, i = 0; at < payload.size(); ++i) {
    const std::size_t size = progress ? std::min<std::size_t>(cuts[i % cuts.size()], payload.size() - at)
                                      : payload.size() - at;
    listing.Take(payload.subspan(at, size), ++block);
    at += size;
  }
  Listed listed;
  listed.summary = listing.Finish(listed.transcript, withText);
  for (std::uint64_t faultBlock : listed.transcript.blocks) {
    Require(faultBlock >= 1 && faultBlock <= std::max<std::uint64_t>(block, 1), "a fault lies in a block that was taken");
  }
  return listed;
}

}  // namespace

// The first byte tells how many of the bytes after it are the block sizes; the rest is the payload.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cutCount = std::min<std::size_t>(data[0] % 16, size - 1);
  const std::span<const std::uint8_t> cuts(data + 1, cutCount);
  const std::span<const std::uint8_t> payload(data + 1 + cutCount, size - 1 - cutCount);

  static k7cat::ProgramListing listing("\n");
  struct Choice {
    basic::Dialect dialect;
    bool mayBeBasic128;
  };
  for (const Choice choice : {Choice{basic::Dialect::kMo5, false}, Choice{basic::Dialect::kTo7, true},
                              Choice{basic::Dialect::kTo7Basic128, false}}) {
    const Listed whole = List(listing, choice.dialect, choice.mayBeBasic128, payload, {}, true);
    const Listed cut = List(listing, choice.dialect, choice.mayBeBasic128, payload, cuts, true);
    Require(whole.transcript.events == cut.transcript.events, "the same text whatever the block cuts");
    Require(whole.summary.faults == cut.summary.faults, "the same faults whatever the block cuts");
    Require(whole.summary.dialect == cut.summary.dialect, "the same BASIC whatever the block cuts");
    Require(whole.summary.faults == whole.transcript.blocks.size(), "each fault counted is told");
    const Listed counted = List(listing, choice.dialect, choice.mayBeBasic128, payload, cuts, false);
    Require(counted.summary.faults == whole.summary.faults, "a list counts the faults a listing tells");
    Require(counted.summary.dialect == whole.summary.dialect, "a list names the BASIC a listing uses");
    Require(choice.mayBeBasic128 || whole.summary.dialect == choice.dialect, "a forced BASIC is kept");
  }
  return 0;
}
