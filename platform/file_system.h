#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

/// Memory for `size` bytes, aligned for huge pages when it is large; throws std::bad_alloc.
void* AllocateLarge(std::size_t size);
void FreeLarge(void* p, std::size_t size) noexcept;

/// Keeps interruptions (Ctrl+C, a termination) from the calling helper thread: they reach the
/// thread that creates the files being replaced, which removes them before the run ends.
void KeepInterruptionsFromThisThread();

// Bytes whose storage is not zeroed on resize: whole files are read straight into it. Large
// blocks ask for huge pages, which spares the thousands of page faults of a big listing.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  using std::allocator<T>::allocator;
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using Bytes = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

/// True when `path` names a regular file (a link to one counts); folders, devices and FIFOs do not,
/// nor, on Windows, hidden or system files.
bool IsPlainFile(const std::string& path);

/// The long form of `path` (on Windows every component spelled with its long name; elsewhere the
/// path itself), when `path` names an existing file or folder and that form fits a buffer of
/// `bufferCharacters` characters with a terminating zero; else empty. On Windows it asks
/// GetLongPathNameA, bound at the first call, and throws std::runtime_error when it cannot be bound.
std::string LongPathForm(const std::string& path, std::size_t bufferCharacters);

/// A file open for reading, piece by piece.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  /// Opens the regular file at `path` for reading; false when it cannot be opened (errno tells why)
  /// or is no regular file (errno is then EISDIR for a folder, else 0), without ever blocking.
  bool Open(const std::string& path);
  /// Opens the regular file or the pipe at `path` (a named pipe, a process substitution) for
  /// reading, waiting for a pipe's writer as a reader does; false as Open says, folders and devices
  /// refused.
  bool OpenStream(const std::string& path);
  /// Reads standard input, whatever it is, byte for byte on Windows too; it is not closed after.
  void OpenStandardInput();
  /// True when the file opened is a regular file, which can be opened again from its start.
  bool IsRegular() const { return regular_; }
  /// The size the file had when it was opened; 0 when unknown.
  std::size_t SizeHint() const { return sizeHint_; }
  /// Reads up to `size` bytes into `data`: how many were read, 0 at the end, -1 on failure.
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size);
  /// Moves a regular file's position to `offset`; false on failure (errno tells why).
  bool SeekTo(std::uint64_t offset);

  /// Up to `size` of a regular file's bytes from `offset`, mapped in place and valid until the next
  /// call or the close, which give the piece back: fewer only at the file's end, none past it, and
  /// none once the file is found shorter than when opened (MappedBytesLost then says so). Nothing when
  /// the file cannot be mapped (standard input, a pipe, Windows, another file of the program mapped
  /// already) or the map fails (errno tells why): Read serves then. One piece is mapped at a time.
  std::optional<std::span<const std::uint8_t>> MapPiece(std::uint64_t offset, std::size_t size);
  /// Set once bytes mapped in place are found gone: a page that the file no longer holds (another
  /// program shortened it, or the disk failed) reads as zeros instead of ending the program, or the
  /// file is found shorter than when it was opened. Null until a piece is mapped.
  const volatile std::sig_atomic_t* MappedLossFlag() const { return mappedLoss_; }
  bool MappedBytesLost() const { return mappedLoss_ != nullptr && *mappedLoss_ != 0; }
  /// True when the file is now shorter than it was seen to be.
  bool Shrank() const;

 private:
  void Unmap();

#ifdef _WIN32
  // Keeps the open `file` when `accepted`; else closes it and fails with errno 0.
  bool Adopt(void* file, bool accepted);

  void* handle_ = nullptr;  // a HANDLE
#else
  int fd_ = -1;
#endif
  bool owned_ = true;  // closed with the object: all but standard input
  bool regular_ = false;
  std::size_t sizeHint_ = 0;
  const std::uint8_t* mapped_ = nullptr;
  std::size_t mappedLength_ = 0;
  const volatile std::sig_atomic_t* mappedLoss_ = nullptr;
};

/// The whole content of the regular file at `path`, or its first `limit` bytes; nothing when it
/// cannot be opened or read, and then errno tells why as InputFile::Open does.
std::optional<Bytes> ReadWholeFile(const std::string& path, std::size_t limit = SIZE_MAX);
/// The rest of an open file, read to its end or to `limit` bytes; nothing when a read fails.
std::optional<Bytes> ReadToEnd(InputFile& file, std::size_t limit = SIZE_MAX);

/// What tells one file from another, whatever names lead to it: two names of the same file (a link,
/// another spelling of its path) give the same identity.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of the file that `path` names (following links); nothing when it cannot be looked at.
std::optional<FileIdentity> IdentityOf(const std::string& path);
/// The identity of the file that standard input reads, when it reads one.
std::optional<FileIdentity> IdentityOfStandardInput();

/// True unless `name` is known to be free: a link counts (it is not followed), and so does a name
/// that cannot be looked at.
bool SomethingStandsAt(const std::string& name);

/// True when whatever stands at `name` may be replaced by a new file: nothing is there, a link (it is
/// replaced, its target untouched), or a file that grants write to someone and that the system does
/// not protect (immutable or append-only). On Windows: a file that is not read-only and that no other
/// program holds open without sharing its deletion. A folder cannot be replaced.
bool CanReplace(const std::string& name);

/// A file written under a short temporary name in the current directory and moved over its final
/// name only when complete, so that a failure never leaves a half-written file or loses an old one.
/// When something stands at the final name, the new bytes are flushed to the disk before the move,
/// so that even a power cut leaves the old file or the new one whole.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  /// Removes the temporary file unless it was committed.
  ~ReplacementFile();

  /// Creates the temporary file exclusively, never through a link, in `folder` (empty: the current
  /// directory), which must be the final name's; false when that fails.
  bool Create(const std::string& folder = {});
  /// Appends `size` bytes; false when the write fails or falls short.
  bool Write(const std::uint8_t* data, std::size_t size);
  /// Closes the file and renames it over `name`, flushing it first when something stands there;
  /// false (and the temporary removed) when any of that fails.
  bool CommitAs(const std::string& name);

 private:
  void Discard();

#ifdef _WIN32
  void* handle_ = nullptr;  // a HANDLE
#else
  int fd_ = -1;
#endif
  std::string temporaryName_;
};

}  // namespace platform
