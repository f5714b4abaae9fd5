#include "k7bin/code.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "tape/machine_code.h"

namespace k7bin {
namespace {

// The records' places in the code, by load address (in their order where two start alike).
std::vector<std::size_t> ByAddress(const Code& code) {
  std::vector<std::size_t> order(code.records.size());
  std::iota(order.begin(), order.end(), 0);
  const auto byLoad = [&](std::size_t a, std::size_t b) { return code.records[a].load < code.records[b].load; };
  // Assemblers mostly write their records in order already.
  if (!std::is_sorted(order.begin(), order.end(), byLoad)) std::stable_sort(order.begin(), order.end(), byLoad);
  return order;
}

}  // namespace

std::string AddressText(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", address);
  return text;
}

std::string RangeText(std::uint32_t first, std::uint32_t end) {
  return AddressText(first) + "-" + AddressText(end - 1);
}

std::string RecordName(const LoadRecord& record, std::size_t index) {
  return record.line > 0 ? "line " + std::to_string(record.line) : "record " + std::to_string(index);
}

std::optional<Refusal> FindOverlap(const Code& code) {
  const std::vector<std::size_t> order = ByAddress(code);
  // The record reaching furthest so far: any later start below its end overlaps it.
  std::optional<std::size_t> furthest;
  for (std::size_t i : order) {
    const LoadRecord& record = code.records[i];
    if (record.length == 0) continue;
    if (furthest && record.load < code.records[*furthest].End()) {
      std::size_t earlier = std::min(i, *furthest);
      std::size_t later = std::max(i, *furthest);
      const LoadRecord& a = code.records[earlier];
      const LoadRecord& b = code.records[later];
      const std::string range = RangeText(std::max(a.load, b.load), std::min(a.End(), b.End()));
      if (b.line > 0) return Refusal{b.line, "loads " + range + " again, as " + RecordName(a, earlier + 1) + " does"};
      return Refusal{
          0, RecordName(b, later + 1) + " loads " + range + " again, as " + RecordName(a, earlier + 1) + " does"};
    }
    if (!furthest || record.End() > code.records[*furthest].End()) furthest = i;
  }
  return std::nullopt;
}

Code Arranged(const Code& code) {
  Code arranged;
  arranged.exec = code.exec;
  arranged.bytes.reserve(code.bytes.size());
  for (std::size_t i : ByAddress(code)) {
    const LoadRecord& record = code.records[i];
    if (record.length == 0) continue;
    if (arranged.records.empty() || arranged.records.back().End() != record.load) {
      arranged.records.push_back(
          {.load = record.load, .offset = arranged.bytes.size(), .length = 0, .line = record.line});
    }
    const auto from = code.bytes.begin() + static_cast<std::ptrdiff_t>(record.offset);
    arranged.bytes.insert(arranged.bytes.end(), from, from + static_cast<std::ptrdiff_t>(record.length));
    arranged.records.back().length += record.length;
  }
  return arranged;
}

std::vector<std::uint8_t> MachineForm(const Code& code, std::uint16_t exec) {
  std::vector<tape::CodeStretch> stretches;
  stretches.reserve(code.records.size());
  for (const LoadRecord& record : code.records) {
    stretches.push_back({.load = static_cast<std::uint16_t>(record.load),
                         .bytes = std::span(code.bytes).subspan(record.offset, record.length)});
  }
  return tape::EncodeMachineCode(stretches, exec);
}

}  // namespace k7bin
