#include "k7bin/code_input.h"

#include <algorithm>
#include <string_view>

#include "k7bin/hex_records.h"
#include "tape/k7_layout.h"
#include "tape/machine_code.h"

namespace k7bin {
namespace {

bool Loads(const Code& code, std::uint32_t address) {
  return std::any_of(code.records.begin(), code.records.end(),
                     [&](const LoadRecord& r) { return r.length > 0 && r.load <= address && address < r.End(); });
}

std::string_view TextOf(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Text records, arranged in address order.
OrRefusal<Code> ReadText(OrRefusal<Code> read) {
  if (std::holds_alternative<Refusal>(read)) return read;
  const Code& code = std::get<Code>(read);
  if (std::optional<Refusal> overlap = FindOverlap(code)) return *overlap;
  return Arranged(code);
}

// The machines' form, whose map is `map`, record for record as it stands.
OrRefusal<Code> ReadMachineForm(std::span<const std::uint8_t> bytes, const tape::CodeMap& map) {
  Code code;
  code.bytes.assign(bytes.begin(), bytes.end());
  code.exec = map.exec;
  for (const tape::CodeRecord& record : map.records) {
    const LoadRecord load{
        .load = record.load, .offset = static_cast<std::size_t>(record.offset), .length = record.length};
    if (record.Last() > kTopAddress) {
      return Refusal{0, RecordName(load, code.records.size() + 1) + " loads " + std::to_string(record.length) +
                            " bytes from " + AddressText(record.load) + ": its last byte would load at " +
                            AddressText(record.Last()) + ", above 0xFFFF"};
    }
    code.records.push_back(load);
  }
  if (std::optional<Refusal> overlap = FindOverlap(code)) return *overlap;
  return code;
}

OrRefusal<Code> ReadRawBytes(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> load) {
  if (!load) {
    return Refusal{0, "raw bytes (neither S-records, Intel HEX nor the machines' form) need --load=ADDR"};
  }
  const std::uint64_t last = *load + bytes.size() - 1;
  if (last > kTopAddress) {
    return Refusal{0, std::to_string(bytes.size()) + " bytes from " + AddressText(*load) + ": the last would load at " +
                          AddressText(static_cast<std::uint32_t>(last)) + ", above 0xFFFF"};
  }
  Code code;
  code.bytes.assign(bytes.begin(), bytes.end());
  code.records.push_back({.load = *load, .offset = 0, .length = bytes.size()});
  return code;
}

// The lowest address that a record of bytes loads; one must load some.
std::uint32_t LowestLoad(const Code& code) {
  std::uint32_t lowest = kTopAddress;
  for (const LoadRecord& record : code.records) {
    if (record.length > 0) lowest = std::min(lowest, record.load);
  }
  return lowest;
}

// Moves every record so that the lowest loads at `to`, and the file's exec address with them. A
// record of no bytes loads nothing: it neither sets nor limits the move, and wraps within memory.
std::optional<Refusal> Move(Code& code, std::uint32_t to) {
  const std::int64_t by = std::int64_t{to} - LowestLoad(code);
  std::uint32_t last = 0;
  for (const LoadRecord& record : code.records) {
    if (record.length > 0) last = std::max(last, record.End() - 1);
  }
  if (last + by > kTopAddress) {
    return Refusal{0, "--load=" + AddressText(to) + " moves the code past 0xFFFF: its last byte would load at " +
                          AddressText(static_cast<std::uint32_t>(last + by))};
  }
  for (LoadRecord& record : code.records) record.load = static_cast<std::uint32_t>(record.load + by) & kTopAddress;
  if (code.exec) {
    const std::int64_t exec = *code.exec + by;
    if (exec < 0 || exec > kTopAddress) {
      return Refusal{
          0, "--load=" + AddressText(to) + " moves the exec address " + AddressText(*code.exec) + " out of memory"};
    }
    code.exec = static_cast<std::uint32_t>(exec);
  }
  return std::nullopt;
}

}  // namespace

OrRefusal<TapeCode> PrepareCode(std::span<const std::uint8_t> bytes, const CodeSettings& settings) {
  using tape::CodeForm;
  tape::CodeMap map;
  const CodeForm kind = tape::CodeFormOf(bytes, &map);
  if (kind == CodeForm::kOther && bytes.empty()) return Refusal{0, "gives no byte to load"};
  OrRefusal<Code> read;
  switch (kind) {
    case CodeForm::kSRecords:
      read = ReadText(ReadSRecords(TextOf(bytes)));
      break;
    case CodeForm::kIntelHex:
      read = ReadText(ReadIntelHex(TextOf(bytes)));
      break;
    case CodeForm::kMachineForm:
      read = ReadMachineForm(bytes, map);
      break;
    case CodeForm::kOther:  // raw bytes
      read = ReadRawBytes(bytes, settings.load);
      break;
  }
  if (const Refusal* refusal = std::get_if<Refusal>(&read)) return *refusal;
  Code& code = std::get<Code>(read);
  if (std::none_of(code.records.begin(), code.records.end(), [](const LoadRecord& r) { return r.length > 0; })) {
    return Refusal{0, "gives no byte to load"};
  }

  // An exec address of 0 where nothing loads is none: assemblers write it when they have none. In
  // the machines' form it marks data, and stays 0.
  const bool noExec = code.exec == 0u && !Loads(code, 0);
  if (noExec) code.exec.reset();
  const bool dataOnly = noExec && kind == CodeForm::kMachineForm;
  if (settings.load && kind != CodeForm::kOther) {
    if (std::optional<Refusal> refusal = Move(code, *settings.load)) return *refusal;
  }

  TapeCode tapeCode;
  tapeCode.exec = settings.exec.value_or(code.exec.value_or(dataOnly ? 0 : LowestLoad(code)));
  if (tapeCode.exec != 0 && !Loads(code, tapeCode.exec)) {
    tapeCode.warnings.push_back("the exec address " + AddressText(tapeCode.exec) + " lies in no record");
  }
  tapeCode.payload = MachineForm(code, static_cast<std::uint16_t>(tapeCode.exec));
  tapeCode.records = std::move(code.records);
  return tapeCode;
}

std::vector<std::string> MachineWarnings(const TapeCode& code, const Machine& machine) {
  std::vector<std::string> warnings;
  for (const LoadRecord& record : code.records) {
    if (record.length == 0 || (record.load >= machine.firstRam && record.End() - 1 <= machine.lastRam)) continue;
    warnings.push_back("the record " + RangeText(record.load, record.End()) + " loads into the " +
                       std::string(tape::LayoutOf(machine.family).name) + "'s ROM or input/output space (" +
                       std::string(machine.romSpace) + ")");
  }
  return warnings;
}

}  // namespace k7bin
