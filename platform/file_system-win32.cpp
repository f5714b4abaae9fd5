#include "platform/file_system.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

#include "platform/wide_text-win32.h"

namespace platform {
namespace {

// One call reads or writes at most this much: the system counts bytes in 32 bits.
constexpr DWORD kLargestTransfer = DWORD{1} << 30;

// errno for the system's last error, so that callers can name the reason as they do elsewhere.
void SetErrnoFromLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      errno = EACCES;
      break;
    default:
      errno = EIO;
  }
}

using GetLongPathNameAFunction = DWORD WINAPI(LPCSTR path, LPSTR buffer, DWORD bufferCharacters);

// Bound by name at the first call, as a system library may lack it; the address serves later calls.
GetLongPathNameAFunction* BoundGetLongPathNameA() {
  static GetLongPathNameAFunction* const function = [] {
    const HMODULE kernel32 = LoadLibraryW(L"kernel32.dll");
    const FARPROC address = kernel32 != nullptr ? GetProcAddress(kernel32, "GetLongPathNameA") : nullptr;
    if (address == nullptr) throw std::runtime_error("GetLongPathNameA cannot be bound in kernel32.dll");
    return reinterpret_cast<GetLongPathNameAFunction*>(reinterpret_cast<void (*)()>(address));
  }();
  return function;
}

// True unless `name` is known to be free: a link counts (it is not followed), and so does a name that
// cannot be looked at.
bool SomethingStandsAt(const std::wstring& name) {
  return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES ||
         GetLastError() != ERROR_FILE_NOT_FOUND;
}

std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    const ULONGLONG seed = GetTickCount64() ^ GetCurrentProcessId();
    for (unsigned i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string suffix;
  for (unsigned char r : random) suffix += kAlphabet[r % (sizeof kAlphabet - 1)];
  return suffix;
}

}  // namespace

void* AllocateLarge(std::size_t size) { return ::operator new(size); }

void FreeLarge(void* p, std::size_t) noexcept { ::operator delete(p); }

void KeepInterruptionsFromThisThread() {}  // a console's Ctrl+C comes in a thread of its own

bool IsPlainFile(const std::string& path) {
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNotPlain) == 0;
}

std::string LongPathForm(const std::string& path, std::size_t bufferCharacters) {
  GetLongPathNameAFunction* const getLongPathNameA = BoundGetLongPathNameA();
  bool exact;
  const std::string ansiPath = WideToAnsi(Utf8ToWide(path), exact);
  // A name the ANSI code page cannot spell names no file through this call; its '?' stays unasked.
  if (!exact) return {};
  std::string buffer(bufferCharacters, '\0');
  // The result is not looked at: the routine writes the long form only when it fits, zero included.
  getLongPathNameA(ansiPath.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  const std::size_t end = buffer.find('\0');
  if (end == std::string::npos) return {};  // no terminating zero: nothing whole was written
  buffer.resize(end);
  return WideToUtf8(AnsiToWide(buffer));
}

InputFile::~InputFile() {
  if (handle_ != nullptr && owned_) CloseHandle(handle_);
}

namespace {

// Opens `path` for reading and tells what it is (a disk file, a pipe, a device); nothing when it
// cannot be opened, and errno says why (EISDIR for a folder).
HANDLE OpenForReading(const std::string& path, DWORD& type) {
  const std::wstring widePath = Utf8ToWide(path);
  const HANDLE file =
      CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder) {
      errno = EISDIR;
    } else {
      SetErrnoFromLastError();
    }
    return nullptr;
  }
  type = GetFileType(file);
  return file;
}

}  // namespace

bool InputFile::Open(const std::string& path) {
  DWORD type = FILE_TYPE_UNKNOWN;
  const HANDLE file = OpenForReading(path, type);
  return file != nullptr && Adopt(file, type == FILE_TYPE_DISK);
}

bool InputFile::OpenStream(const std::string& path) {
  DWORD type = FILE_TYPE_UNKNOWN;
  const HANDLE file = OpenForReading(path, type);
  return file != nullptr && Adopt(file, type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE);
}

bool InputFile::Adopt(void* file, bool accepted) {
  LARGE_INTEGER size;
  const bool disk = GetFileType(file) == FILE_TYPE_DISK;
  if (!accepted || (disk && !GetFileSizeEx(file, &size))) {
    // 0 stands for a device, or a pipe where none is taken.
    CloseHandle(file);
    errno = 0;
    return false;
  }
  handle_ = file;
  regular_ = disk;
  sizeHint_ = disk ? static_cast<std::size_t>(size.QuadPart) : 0;
  return true;
}

void InputFile::OpenStandardInput() {
  // Read through its handle, below the C runtime: no CR LF is turned into LF.
  handle_ = GetStdHandle(STD_INPUT_HANDLE);
  owned_ = false;
  regular_ = false;  // even a disk file: its position need not be its start
  LARGE_INTEGER size;
  const bool disk = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetFileType(handle_) == FILE_TYPE_DISK;
  sizeHint_ = disk && GetFileSizeEx(handle_, &size) ? static_cast<std::size_t>(size.QuadPart) : 0;
}

std::ptrdiff_t InputFile::Read(std::uint8_t* data, std::size_t size) {
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, kLargestTransfer));
  if (!ReadFile(handle_, data, wanted, &got, nullptr)) {
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;  // a pipe whose writer is done: its end
    SetErrnoFromLastError();
    return -1;
  }
  return got;
}

bool InputFile::SeekTo(std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) return true;
  SetErrnoFromLastError();
  return false;
}

// Files are read with ReadFile here, not mapped.
std::optional<std::span<const std::uint8_t>> InputFile::MapPiece(std::uint64_t, std::size_t) {
  errno = 0;
  return std::nullopt;
}

void InputFile::Unmap() {}

bool InputFile::Shrank() const { return false; }

namespace {
std::optional<FileIdentity> IdentityOfHandle(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  if (file == INVALID_HANDLE_VALUE || file == nullptr || !GetFileInformationByHandle(file, &information)) {
    return std::nullopt;
  }
  return FileIdentity{information.dwVolumeSerialNumber,
                      std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}
}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  // Opened for no access at all, so that a file held open by another program still answers.
  const HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const std::optional<FileIdentity> identity = IdentityOfHandle(file);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return identity;
}

std::optional<FileIdentity> IdentityOfStandardInput() { return IdentityOfHandle(GetStdHandle(STD_INPUT_HANDLE)); }

bool SomethingStandsAt(const std::string& name) { return SomethingStandsAt(Utf8ToWide(name)); }

bool CanReplace(const std::string& name) {
  const std::wstring wideName = Utf8ToWide(name);
  const DWORD attributes = GetFileAttributesW(wideName.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return false;
  // A program that holds the file open without sharing its deletion keeps it from being replaced.
  const HANDLE file =
      CreateFileW(wideName.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Create(const std::string& folder) {
  // A short name of its own, so that an output name of the longest length still works.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = (folder.empty() ? "" : folder + '\\') + ".k7-" + RandomSuffix() + ".tmp";
    // CREATE_NEW fails on any name that exists, a link included.
    const HANDLE file = CreateFileW(Utf8ToWide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = file;
      temporaryName_ = std::move(name);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

bool ReplacementFile::Write(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, kLargestTransfer));
    if (!WriteFile(handle_, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool ReplacementFile::CommitAs(const std::string& name) {
  const HANDLE file = handle_;
  handle_ = nullptr;
  const std::wstring wideName = Utf8ToWide(name);
  // Over an older file the new bytes reach the disk before the move, so that a power cut leaves
  // one of the two whole; a first file has nothing to lose and is not held up.
  const bool flushed = !SomethingStandsAt(wideName) || FlushFileBuffers(file) != 0;
  const bool closed = CloseHandle(file) != 0;
  if (!flushed || !closed ||
      !MoveFileExW(Utf8ToWide(temporaryName_).c_str(), wideName.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Discard();
    return false;
  }
  temporaryName_.clear();
  return true;
}

void ReplacementFile::Discard() {
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
  if (!temporaryName_.empty()) DeleteFileW(Utf8ToWide(temporaryName_).c_str());
  temporaryName_.clear();
}

}  // namespace platform
