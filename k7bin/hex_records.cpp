#include "k7bin/hex_records.h"

#include <array>
#include <vector>

#include "tape/k7_layout.h"
#include "tape/tape_walk.h"

namespace k7bin {
namespace {

// One line of either form, its line end taken off.
struct TextLine {
  std::size_t number;
  std::string_view text;
};

// Gives the lines of `text` one at a time: LF or CR LF ends each.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}
  bool Next(TextLine& line) {
    if (rest_.empty()) return false;
    const std::size_t end = rest_.find('\n');
    std::string_view text = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line = {++number_, text};
    return true;
  }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// Each byte's value as a hex digit; -1 for a byte that is none.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
  std::array<std::int8_t, 256> values{};
  for (int c = 0; c < 256; ++c) values[c] = static_cast<std::int8_t>(HexDigitValue(static_cast<char>(c)));
  return values;
}();

// What is wrong with `digits`, which spell no whole number of bytes.
std::string HexFault(std::string_view digits) {
  for (char digit : digits) {
    if (kHexValues[static_cast<unsigned char>(digit)] >= 0) continue;
    const unsigned char c = static_cast<unsigned char>(digit);
    if (c < 0x20 || c >= 0x7F) return "byte " + tape::HexText(c) + " is no hex digit";
    std::string what(1, '\'');
    what += digit;
    return what + "' is no hex digit";
  }
  return "an odd number of hex digits";
}

// The bytes that the hex digits of `digits` spell, or what is wrong with them. One pass, with a
// table: a line's digits are most of what k7bin reads.
std::optional<std::string> ReadHexBytes(std::string_view digits, std::vector<std::uint8_t>& bytes) {
  bytes.resize(digits.size() / 2);
  int faults = static_cast<int>(digits.size() % 2) << 8;  // any bit above the byte's is a fault
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = kHexValues[static_cast<unsigned char>(digits[2 * i])];
    const int low = kHexValues[static_cast<unsigned char>(digits[2 * i + 1])];
    faults |= (high | low) & ~0xF;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  if (faults != 0) return HexFault(digits);
  return std::nullopt;
}

std::uint32_t BigEndian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

// "S1" for type '1'.
std::string SRecordName(char type) {
  std::string name(1, 'S');
  name += type;
  return name;
}

std::string ChecksumFault(std::uint8_t found, std::uint8_t expected) {
  return "checksum " + tape::HexText(found) + ", the line's bytes give " + tape::HexText(expected);
}

// Adds a data record; refused when its last byte would lie past the top of memory.
std::optional<Refusal> AddData(Code& code, std::size_t line, std::uint32_t load, std::span<const std::uint8_t> data) {
  if (data.empty()) return std::nullopt;
  const std::uint32_t end = load + static_cast<std::uint32_t>(data.size());
  if (end - 1 > kTopAddress) {
    return Refusal{line, "its last byte would load at " + AddressText(end - 1) + ", above 0xFFFF"};
  }
  code.records.push_back({.load = load, .offset = code.bytes.size(), .length = data.size(), .line = line});
  code.bytes.insert(code.bytes.end(), data.begin(), data.end());
  return std::nullopt;
}

// Refuses anything but blank lines from `lines` on, once the file's end record has come.
std::optional<Refusal> OnlyBlankAfter(Lines& lines, std::string_view end) {
  TextLine line;
  while (lines.Next(line)) {
    if (!IsBlank(line.text)) return Refusal{line.number, "a record after the " + std::string(end) + " record"};
  }
  return std::nullopt;
}

// The bytes of an S-record after its type: the count, the address, the data and the checksum.
struct SRecord {
  char type;
  std::uint32_t address;
  std::span<const std::uint8_t> data;
};

// How long the address of each S-record type is; 0 for a type that does not exist.
std::size_t SAddressLength(char type) {
  switch (type) {
    case '0':
    case '1':
    case '5':
    case '9':
      return 2;
    case '2':
    case '6':
    case '8':
      return 3;
    case '3':
    case '7':
      return 4;
    default:
      return 0;
  }
}

OrRefusal<SRecord> ParseSRecord(const TextLine& line, std::vector<std::uint8_t>& bytes) {
  const auto refuse = [&](std::string what) { return Refusal{line.number, std::move(what)}; };
  if (line.text.size() < 2 || line.text[0] != 'S' || line.text[1] < '0' || line.text[1] > '9') {
    return refuse("not an S-record (S and a digit first)");
  }
  const char type = line.text[1];
  const std::size_t addressLength = SAddressLength(type);
  if (addressLength == 0) return refuse(SRecordName(type) + " is no S-record type");
  if (std::optional<std::string> fault = ReadHexBytes(line.text.substr(2), bytes)) return refuse(*fault);
  if (bytes.empty()) return refuse("no count byte");
  if (bytes[0] != bytes.size() - 1) {
    return refuse("its count byte says " + std::to_string(bytes[0]) + " bytes follow, the line holds " +
                  std::to_string(bytes.size() - 1));
  }
  if (bytes.size() < addressLength + 2) return refuse("too short to hold its address and checksum");
  const std::uint8_t expected = static_cast<std::uint8_t>(~tape::ByteSum(std::span(bytes).first(bytes.size() - 1)));
  if (bytes.back() != expected) return refuse(ChecksumFault(bytes.back(), expected));
  if (type == '2' || type == '3' || type == '7' || type == '8') {
    return refuse(SRecordName(type) + " records give addresses past 16 bits, which the machines lack");
  }
  return SRecord{type, BigEndian(std::span(bytes).subspan(1, addressLength)),
                 std::span(bytes).subspan(1 + addressLength, bytes.size() - addressLength - 2)};
}

}  // namespace

OrRefusal<Code> ReadSRecords(std::string_view text) {
  Code code;
  std::size_t dataRecords = 0;
  Lines lines(text);
  TextLine line;
  std::vector<std::uint8_t> bytes;
  while (lines.Next(line)) {
    if (IsBlank(line.text)) continue;
    OrRefusal<SRecord> parsed = ParseSRecord(line, bytes);
    if (const Refusal* refusal = std::get_if<Refusal>(&parsed)) return *refusal;
    const SRecord& record = std::get<SRecord>(parsed);
    const auto refuse = [&](std::string what) { return Refusal{line.number, std::move(what)}; };
    switch (record.type) {
      case '1':
        ++dataRecords;
        if (std::optional<Refusal> refusal = AddData(code, line.number, record.address, record.data)) return *refusal;
        break;
      case '5':
      case '6':
        if (!record.data.empty()) return refuse("an " + SRecordName(record.type) + " record holds its count alone");
        if (record.address != dataRecords) {
          return refuse(SRecordName(record.type) + " counts " + std::to_string(record.address) +
                        " S1 records, the file holds " + std::to_string(dataRecords) + " before it");
        }
        break;
      case '9':
        if (!record.data.empty()) return refuse("an S9 record holds its start address alone");
        code.exec = record.address;
        if (std::optional<Refusal> refusal = OnlyBlankAfter(lines, "S9")) return *refusal;
        return code;
      default:  // S0, the header
        break;
    }
  }
  return code;
}

OrRefusal<Code> ReadIntelHex(std::string_view text) {
  enum Type : std::uint8_t {
    kData = 0,
    kEnd = 1,
    kSegmentBase = 2,
    kSegmentStart = 3,
    kLinearBase = 4,
    kLinearStart = 5
  };
  // The data length that each type but data must have.
  constexpr std::size_t kLengthOf[] = {0, 0, 2, 4, 2, 4};
  Code code;
  Lines lines(text);
  TextLine line;
  std::vector<std::uint8_t> bytes;
  while (lines.Next(line)) {
    if (IsBlank(line.text)) continue;
    const auto refuse = [&](std::string what) { return Refusal{line.number, std::move(what)}; };
    if (line.text[0] != ':') return refuse("not an Intel HEX record (':' first)");
    if (std::optional<std::string> fault = ReadHexBytes(line.text.substr(1), bytes)) return refuse(*fault);
    if (bytes.size() < 5) return refuse("too short for a record (count, address, type and checksum)");
    if (bytes[0] != bytes.size() - 5) {
      return refuse("its count byte says " + std::to_string(bytes[0]) + " data bytes, the line holds " +
                    std::to_string(bytes.size() - 5));
    }
    const std::uint8_t expected =
        static_cast<std::uint8_t>(0u - tape::ByteSum(std::span(bytes).first(bytes.size() - 1)));
    if (bytes.back() != expected) return refuse(ChecksumFault(bytes.back(), expected));
    const std::uint8_t type = bytes[3];
    const std::uint32_t address = BigEndian(std::span(bytes).subspan(1, 2));
    const std::span<const std::uint8_t> data = std::span(bytes).subspan(4, bytes[0]);
    if (type > kLinearStart) return refuse("record type " + tape::HexText(type) + " is no Intel HEX record type");
    if (type != kData && data.size() != kLengthOf[type]) {
      return refuse("a record of type " + tape::HexText(type) + " holds " + std::to_string(kLengthOf[type]) +
                    " data bytes, this one " + std::to_string(data.size()));
    }
    switch (type) {
      case kData:
        if (std::optional<Refusal> refusal = AddData(code, line.number, address, data)) return *refusal;
        break;
      case kEnd:
        if (std::optional<Refusal> refusal = OnlyBlankAfter(lines, "end (01)")) return *refusal;
        return code;
      case kSegmentBase:
      case kLinearBase:
        if (BigEndian(data) != 0) {
          return refuse("a base address of " + AddressText(BigEndian(data)) + " (type " + tape::HexText(type) +
                        ") puts the code past 16 bits, which the machines lack");
        }
        break;
      default: {  // a start: CS and IP, or a linear address
        const std::uint32_t start =
            type == kSegmentStart ? BigEndian(data.first(2)) * 16 + BigEndian(data.subspan(2)) : BigEndian(data);
        if (start > kTopAddress) return refuse("the start address " + AddressText(start) + " is above 0xFFFF");
        code.exec = start;
        break;
      }
    }
  }
  return code;
}

}  // namespace k7bin
