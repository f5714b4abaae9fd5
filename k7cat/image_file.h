#pragma once

// An image file read as the walk asks for it: a large regular file in place, mapped.
#include <csignal>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/file_system.h"
#include "tape/tape_walk.h"

namespace k7cat {

class ImageFile final : public tape::ByteSource {
 public:
  /// platform::kStandardStream ("-") is standard input; a pipe is read as a file is.
  bool Open(const std::string& path);
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override;
  std::uint64_t SizeHint() const override { return file_->SizeHint(); }
  /// Only when the search for the image's start went past the walk's window: a file is opened
  /// again; a stream cannot start again.
  bool Rewind() override;
  std::optional<std::span<const std::uint8_t>> InPlace(std::uint64_t offset, std::size_t size) override;
  const volatile std::sig_atomic_t* LossFlag() const override { return file_->MappedLossFlag(); }
  /// Moves on to `offset` for the next Read.
  bool SeekTo(std::uint64_t offset);
  /// True once a read failed, or bytes read in place were lost.
  bool Failed() const { return error_ != 0 || file_->MappedBytesLost(); }
  /// Why the file could not be read.
  std::string ErrorText() const;
  /// What tells the file from others, when it can be looked at: no file is extracted over it.
  std::optional<platform::FileIdentity> Identity() const;

 private:
  std::optional<platform::InputFile> file_;
  std::string path_;
  int error_ = 0;
};

}  // namespace k7cat
