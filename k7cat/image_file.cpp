#include "k7cat/image_file.h"

#include <cerrno>
#include <cstring>

#include "platform/operand_files.h"

namespace k7cat {

bool ImageFile::Open(const std::string& path) {
  path_ = path;
  if (path != platform::kStandardStream) return file_.emplace().OpenStream(path);
  file_.emplace().OpenStandardInput();
  return true;
}

std::ptrdiff_t ImageFile::Read(std::uint8_t* data, std::size_t size) {
  const std::ptrdiff_t got = file_->Read(data, size);
  if (got < 0) error_ = errno;
  return got;
}

bool ImageFile::Rewind() {
  if (!file_->IsRegular()) return false;
  errno = 0;
  if (Open(path_)) return true;
  error_ = errno;
  return false;
}

std::optional<std::span<const std::uint8_t>> ImageFile::InPlace(std::uint64_t offset, std::size_t size) {
  const auto bytes = file_->MapPiece(offset, size);
  if (!bytes && errno != 0) error_ = errno;
  return bytes;
}

bool ImageFile::SeekTo(std::uint64_t offset) {
  if (file_->SeekTo(offset)) return true;
  error_ = errno;
  return false;
}

std::string ImageFile::ErrorText() const {
  if (error_ == 0 && file_->MappedBytesLost()) {
    return file_->Shrank() ? "it was shortened while being read" : std::strerror(EIO);
  }
  return std::strerror(error_);
}

std::optional<platform::FileIdentity> ImageFile::Identity() const {
  return path_ == platform::kStandardStream ? platform::IdentityOfStandardInput() : platform::IdentityOf(path_);
}

}  // namespace k7cat
