#include "platform/file_system.h"

#include <fcntl.h>
#include <pthread.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <new>

#include "platform/text_encoding.h"

namespace platform {
namespace {

// Opens with O_CLOEXEC and retries when a signal interrupts the call.
int OpenFile(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// True when the kernel refuses to let the file be renamed over or unlinked, even for root.
bool IsProtectedFile(const std::string& name) {
  const int fd = OpenFile(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  int flags = 0;
  const bool known = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  close(fd);
  return known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

bool FlushToDisk(int fd) {
  int result;
  do {
    result = fdatasync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != sizeof random) {
    const unsigned seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr));
    for (unsigned i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string suffix;
  for (unsigned char r : random) suffix += kAlphabet[r % (sizeof kAlphabet - 1)];
  return suffix;
}

// The temporary file being written, so that an interrupted run removes it before it ends. Only
// async-signal-safe calls touch it from the handler.
char pendingTemporary[4096];  // a folder's path and the short name
volatile std::sig_atomic_t temporaryPending = 0;  // set only once the name is whole

void RemovePendingTemporaryAndDie(int signalNumber) {
  if (temporaryPending) unlink(pendingTemporary);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t InterruptionSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : kInterruptions) sigaddset(&set, signalNumber);
  return set;
}

// While it lives, the interruptions wait: a file created and named for removal in that time is
// removed by any of them.
class InterruptionsHeld {
 public:
  InterruptionsHeld() {
    const sigset_t held = InterruptionSet();
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~InterruptionsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  InterruptionsHeld(const InterruptionsHeld&) = delete;
  InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

 private:
  sigset_t before_;
};

void RemoveOnInterruption(const std::string& name) {
  static const bool installed = [] {
    struct sigaction action = {};
    action.sa_handler = RemovePendingTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kInterruptions) sigaction(signalNumber, &action, nullptr);
    return true;
  }();
  (void)installed;
  temporaryPending = 0;
  if (name.size() >= sizeof pendingTemporary) return;
  name.copy(pendingTemporary, name.size());
  pendingTemporary[name.size()] = '\0';
  temporaryPending = 1;
}

// The piece of a file mapped in place, for the bus error handler: a page of it that the file no
// longer holds is replaced by a page of zeros, and the loss noted. Only async-signal-safe calls
// touch these from the handler.
volatile std::uintptr_t mappedBegin = 0;
volatile std::uintptr_t mappedEnd = 0;
volatile std::sig_atomic_t mappedLoss = 0;
std::uintptr_t pageSize = 4096;
const InputFile* mappingOwner = nullptr;  // the one file mapped: the handler knows one piece

void ZeroLostPage(int signalNumber, siginfo_t* info, void*) {
  const int savedErrno = errno;
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (address >= mappedBegin && address < mappedEnd) {
    void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
    if (mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      mappedLoss = 1;
      errno = savedErrno;
      return;
    }
  }
  // Not a page of ours: the default action, as without the handler.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void ZeroLostPagesOnBusError() {
  static const bool installed = [] {
    pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = ZeroLostPage;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
    return true;
  }();
  (void)installed;
}

}  // namespace

void KeepInterruptionsFromThisThread() {
  const sigset_t kept = InterruptionSet();
  pthread_sigmask(SIG_BLOCK, &kept, nullptr);
}

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

void* AllocateLarge(std::size_t size) {
  if (size < 4 * kHugePage) return ::operator new(size);
  void* p = ::operator new(size, std::align_val_t{kHugePage});
  madvise(p, size, MADV_HUGEPAGE);  // only advice: it may be refused
  return p;
}

void FreeLarge(void* p, std::size_t size) noexcept {
  if (size < 4 * kHugePage) return ::operator delete(p);
  ::operator delete(p, std::align_val_t{kHugePage});
}

bool IsPlainFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string LongPathForm(const std::string& path, std::size_t bufferCharacters) {
  struct stat status;
  if (path.empty() || stat(path.c_str(), &status) != 0) return {};
  if (CharacterCount(path) + 1 > bufferCharacters) return {};  // no room for the terminating zero
  return path;
}

InputFile::~InputFile() {
  Unmap();
  if (mappingOwner == this) mappingOwner = nullptr;
  if (fd_ >= 0 && owned_) close(fd_);
}

bool InputFile::Open(const std::string& path) {
  // Not blocking, so that a FIFO without a writer cannot hold the run up before it is refused.
  fd_ = OpenFile(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd_ < 0) return false;
  struct stat status;
  const bool known = fstat(fd_, &status) == 0;
  if (!known || !S_ISREG(status.st_mode)) {
    // 0 stands for a FIFO, a device or a socket.
    const int error = !known ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    close(fd_);
    fd_ = -1;
    errno = error;
    return false;
  }
  regular_ = true;
  sizeHint_ = static_cast<std::size_t>(status.st_size);
  return true;
}

bool InputFile::OpenStream(const std::string& path) {
  // Looked at before it is opened: opening a device may already act on it.
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  const auto refuse = [](const struct stat& what) {
    errno = S_ISDIR(what.st_mode) ? EISDIR : 0;
    return false;
  };
  if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) return refuse(status);
  fd_ = OpenFile(path.c_str(), O_RDONLY);  // a pipe: once it has a writer
  if (fd_ < 0) return false;
  if (fstat(fd_, &status) != 0 || (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode))) {
    close(fd_);  // replaced in between
    fd_ = -1;
    return refuse(status);
  }
  regular_ = S_ISREG(status.st_mode);
  sizeHint_ = regular_ ? static_cast<std::size_t>(status.st_size) : 0;
  return true;
}

void InputFile::OpenStandardInput() {
  fd_ = STDIN_FILENO;
  owned_ = false;
  struct stat status;
  regular_ = false;  // even a regular file: its position need not be its start
  sizeHint_ = fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
}

std::ptrdiff_t InputFile::Read(std::uint8_t* data, std::size_t size) {
  ssize_t got;
  do {
    got = read(fd_, data, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

bool InputFile::SeekTo(std::uint64_t offset) { return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0; }

std::optional<std::span<const std::uint8_t>> InputFile::MapPiece(std::uint64_t offset, std::size_t size) {
  errno = 0;
  if (!regular_ || (mappingOwner != nullptr && mappingOwner != this)) return std::nullopt;
  Unmap();
  ZeroLostPagesOnBusError();
  if (mappingOwner != this) {
    mappingOwner = this;
    mappedLoss = 0;
    mappedLoss_ = &mappedLoss;
  }
  // The size now: a file that grew is read on, as read() would; one that shrank has lost bytes.
  struct stat status;
  if (fstat(fd_, &status) != 0) return std::nullopt;
  const auto sizeNow = static_cast<std::size_t>(status.st_size);
  if (sizeNow < sizeHint_) mappedLoss = 1;
  sizeHint_ = std::max(sizeHint_, sizeNow);
  if (mappedLoss != 0 || offset >= sizeHint_) return std::span<const std::uint8_t>();
  const std::uint64_t start = offset - offset % pageSize;
  const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(offset - start + size, sizeHint_ - start));
  // Without MAP_POPULATE or madvise: both measured slower, the kernel's own fault-around maps
  // large runs of a cached file at each fault.
  void* piece = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd_, static_cast<off_t>(start));
  if (piece == MAP_FAILED) return std::nullopt;
  mapped_ = static_cast<const std::uint8_t*>(piece);
  mappedLength_ = length;
  mappedBegin = reinterpret_cast<std::uintptr_t>(piece);
  mappedEnd = mappedBegin + (length + pageSize - 1) / pageSize * pageSize;
  return std::span(mapped_ + (offset - start), length - (offset - start));
}

void InputFile::Unmap() {
  if (mapped_ == nullptr) return;
  // Before the pages go: a fault in them is no longer ours.
  mappedBegin = 0;
  mappedEnd = 0;
  munmap(const_cast<std::uint8_t*>(mapped_), mappedLength_);
  mapped_ = nullptr;
}

bool InputFile::Shrank() const {
  struct stat status;
  return fstat(fd_, &status) == 0 && static_cast<std::size_t>(status.st_size) < sizeHint_;
}

namespace {
std::optional<FileIdentity> IdentityOfStatus(int result, const struct stat& status) {
  if (result != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}
}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status;
  return IdentityOfStatus(stat(path.c_str(), &status), status);
}

std::optional<FileIdentity> IdentityOfStandardInput() {
  struct stat status;
  return IdentityOfStatus(fstat(STDIN_FILENO, &status), status);
}

bool SomethingStandsAt(const std::string& name) {
  struct stat status;
  return lstat(name.c_str(), &status) == 0 || errno != ENOENT;
}

bool CanReplace(const std::string& name) {
  struct stat status;
  if (lstat(name.c_str(), &status) != 0) return errno == ENOENT;
  if (S_ISLNK(status.st_mode)) return true;
  if (S_ISDIR(status.st_mode)) return false;
  // A file that grants write to nobody is read-only, for root as well.
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return !IsProtectedFile(name);
}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Create(const std::string& folder) {
  // A short name of its own, so that an output name of the longest length still works.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = (folder.empty() ? "" : folder + '/') + ".k7-" + RandomSuffix() + ".tmp";
    // An interruption between the file's creation and its naming for removal would leave it.
    const InterruptionsHeld held;
    const int fd = OpenFile(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporaryName_ = std::move(name);
      RemoveOnInterruption(temporaryName_);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ReplacementFile::Write(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool ReplacementFile::CommitAs(const std::string& name) {
  const int fd = fd_;
  fd_ = -1;
  // Over an older file the new bytes reach the disk before the rename, so that a power cut leaves
  // one of the two whole; a first file has nothing to lose and is not held up.
  const bool flushed = !SomethingStandsAt(name) || FlushToDisk(fd);
  const bool closed = close(fd) == 0;
  if (!flushed || !closed || rename(temporaryName_.c_str(), name.c_str()) != 0) {
    Discard();
    return false;
  }
  temporaryName_.clear();
  temporaryPending = 0;
  return true;
}

void ReplacementFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporaryName_.empty()) unlink(temporaryName_.c_str());
  temporaryName_.clear();
  temporaryPending = 0;
}

}  // namespace platform
