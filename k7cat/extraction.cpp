#include "k7cat/extraction.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/text_encoding.h"

namespace k7cat {
namespace {

constexpr std::string_view kNoName = "NONAME";
// Bytes no name holds on some system: controls (those of Windows-1252's high half too) and the
// characters Windows refuses.
constexpr std::string_view kRefused = "/\\:*?\"<>|";

bool IsControl(std::uint8_t byte) {
  return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// A field without its leading and trailing spaces, each byte no name may hold made '_'.
std::string SafeField(std::span<const std::uint8_t> field) {
  while (!field.empty() && field.front() == ' ') field = field.subspan(1);
  while (!field.empty() && field.back() == ' ') field = field.first(field.size() - 1);
  std::string safe;
  for (std::uint8_t byte : field) {
    const bool refused = IsControl(byte) || kRefused.find(static_cast<char>(byte)) != std::string_view::npos;
    safe += refused ? '_' : static_cast<char>(byte);
  }
  return safe;
}

std::string Utf8(const std::string& windows1252) {
  std::string utf8;
  for (char c : windows1252) platform::AppendUtf8(utf8, platform::Windows1252ToUnicode(static_cast<std::uint8_t>(c)));
  return utf8;
}

// The names Windows keeps for its devices, with any extension; the digits include ¹ ² ³. Windows
// compares them without case.
bool IsReservedName(const std::string& stem) {
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  static constexpr std::string_view kNumbered[] = {"COM", "LPT"};
  // The digits in UTF-8, ¹ ² ³ last.
  static constexpr std::string_view kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9",
                                                 "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  const std::string capitals = platform::UpperCaseLatin(Utf8(stem));
  const std::string_view name = capitals;
  if (std::find(std::begin(kDevices), std::end(kDevices), name) != std::end(kDevices)) return true;
  return std::any_of(std::begin(kNumbered), std::end(kNumbered), [&](std::string_view device) {
    return name.starts_with(device) &&
           std::find(std::begin(kDigits), std::end(kDigits), name.substr(device.size())) != std::end(kDigits);
  });
}

std::string Joined(const std::string& stem, const std::string& extension) {
  return extension.empty() ? stem : stem + '.' + extension;
}

}  // namespace

SafeName SafeFileName(std::span<const std::uint8_t> nameField, std::span<const std::uint8_t> extensionField) {
  SafeName name{.stem = SafeField(nameField), .extension = SafeField(extensionField)};
  if (name.stem.empty()) name.stem = kNoName;
  // Windows takes the part before the first dot, its trailing spaces aside, for the device's name.
  std::string device = name.stem.substr(0, name.stem.find('.'));
  while (!device.empty() && device.back() == ' ') device.pop_back();
  if (IsReservedName(device)) name.stem.insert(device.size(), 1, '_');
  // Windows drops the dots that end a name: the name's last part keeps them as '_'.
  std::string& last = name.extension.empty() ? name.stem : name.extension;
  for (auto dot = last.rbegin(); dot != last.rend() && *dot == '.'; ++dot) *dot = '_';
  return name;
}

std::string ExtractionNames::Next(const SafeName& name) {
  std::string chosen = Utf8(Joined(name.stem, name.extension));
  for (int repeat = 2; !used_.insert(platform::UpperCaseLatin(chosen)).second; ++repeat) {
    chosen = Utf8(Joined(name.stem + '-' + std::to_string(repeat), name.extension));
  }
  return chosen;
}

bool ExtractedFile::Create(const std::string& path, const std::string& folder) {
  path_ = path;
  failed_ = false;
  error_ = 0;
  errno = 0;
  if (file_.emplace().Create(folder)) return true;
  failed_ = true;
  error_ = errno;
  file_.reset();
  return false;
}

void ExtractedFile::WriteThrough(const void* data, std::size_t size) {
  if (failed_ || !file_) return;
  if (file_->Write(static_cast<const std::uint8_t*>(data), size)) return;
  failed_ = true;
  error_ = errno;
}

bool ExtractedFile::Commit() {
  Flush();
  if (!file_) return false;
  errno = 0;
  const bool committed = !failed_ && file_->CommitAs(path_);
  if (!committed && !failed_) error_ = errno;
  failed_ = !committed;
  file_.reset();
  return committed;
}

std::string ExtractedFile::Failure() const {
  return "cannot write " + path_ + ": " + (error_ != 0 ? std::strerror(error_) : "the system does not say why");
}

}  // namespace k7cat
