// A listing whose reading fails part-way, while earlier pieces are being prepared and written: the
// failure is the input's, never the image's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "converter/convert_listing.h"
#include "converter/to_bin.h"
#include "platform/testing/scratch_directory.h"

namespace {

// The file whose reads fail once `readableBytes` of it have been read, and give at most `largestRead`
// bytes each; none while `armed` is off.
std::atomic<bool> armed{false};
dev_t faultyDevice;
ino_t faultyInode;
std::atomic<long long> readableBytes{0};
std::atomic<size_t> largestRead{0};

bool IsFaulty(int fd) {
  struct stat status;
  return armed && fstat(fd, &status) == 0 && status.st_dev == faultyDevice && status.st_ino == faultyInode;
}

}  // namespace

// This program's own read(), which the converter calls in place of the system's: it passes every
// read on, but for the faulty file, whose reads it shortens and fails past its readable bytes.
extern "C" ssize_t read(int fd, void* data, size_t size) {
  if (!IsFaulty(fd)) return syscall(SYS_read, fd, data, size);
  const long long left = readableBytes;
  if (left <= 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = syscall(SYS_read, fd, data, std::min({size, static_cast<size_t>(left), largestRead.load()}));
  if (got > 0) readableBytes -= got;
  return got;
}

namespace {

// Makes reads of `name` fail after its first `bytes`, and give at most `largest` bytes each, for as
// long as it lives.
class ReadFault {
 public:
  ReadFault(const std::string& name, long long bytes, size_t largest = SIZE_MAX) {
    struct stat status;
    if (stat(name.c_str(), &status) != 0) std::abort();
    faultyDevice = status.st_dev;
    faultyInode = status.st_ino;
    readableBytes = bytes;
    largestRead = largest;
    armed = true;
  }
  ~ReadFault() { armed = false; }
};

// Lines of a listing, `size` bytes in all.
std::string Listing(std::size_t size) {
  std::string raw;
  for (int line = 10; raw.size() < size; line += 10) raw += std::to_string(line) + " PRINT \"A LINE\";A$\r\n";
  raw.resize(size);
  return raw;
}

void HandOutAll(PreparedListing& listing) {
  std::uint8_t payload[254];
  while (listing.Fill(payload).size != 0) {
  }
}

TEST(ListingReadFault, ABrokenReadIsTheListingsFailureWhereverItFalls) {
  ScratchDirectory scratch;
  ScratchDirectory::Write("listing.txt", Listing(40000));
  const ListingPieceSizes sizes = {4096, 1024};
  // In the background read of the second piece, at its start and part-way; in a later piece, read
  // at once after a short one; in the last piece.
  for (const long long readable : {4096LL, 5000LL, 4096LL * 5, 4096LL * 9 + 100}) {
    SCOPED_TRACE(readable);
    const ReadFault fault("listing.txt", readable);
    PreparedListing listing("listing.txt", sizes);
    EXPECT_THROW(HandOutAll(listing), ListingReadError);
  }
}

TEST(ListingReadFault, ShortReadsStillGiveTheWholeText) {
  ScratchDirectory scratch;
  const std::string raw = Listing(40000);
  ScratchDirectory::Write("listing.txt", raw);
  // A short first piece, read ahead of none; pieces of every fill after it.
  for (const size_t largest : {size_t{1}, size_t{1000}, size_t{4095}, size_t{5000}}) {
    SCOPED_TRACE(largest);
    const ReadFault fault("listing.txt", 1 << 30, largest);
    PreparedListing listing("listing.txt", {4096, 1024});
    std::string text;
    std::uint8_t payload[254];
    while (const std::size_t size = listing.Fill(payload).size) text.append(payload, payload + size);
    const ByteBuffer expected = PrepareText(ByteBuffer(platform::Bytes(raw.begin(), raw.end())));
    EXPECT_EQ(std::string(expected.Bytes().begin(), expected.Bytes().end()), text);
  }
}

TEST(ListingReadFault, AFirstReadThatFailsMakesTheListingUnreadable) {
  ScratchDirectory scratch;
  ScratchDirectory::Write("listing.txt", Listing(100));
  const ReadFault fault("listing.txt", 0);
  EXPECT_THROW(PreparedListing("listing.txt"), RunTimeError);
}

TEST(ListingReadFault, AConversionCutShortByItLeavesNothingBehind) {
  for (const MachineProfile* profile : {&kMo5Profile, &kTo7Profile}) {
    SCOPED_TRACE(profile->outputSuffix);
    ScratchDirectory scratch;
    // Several image buffers are written before the reading fails.
    ScratchDirectory::Write("hello.txt", Listing(5 << 20));
    const ReadFault fault("hello.txt", 3 << 20);
    ToBin::InputPath = "hello.txt";
    EXPECT_THROW(ConvertListing(*profile), ListingReadError);
    EXPECT_EQ("hello.txt", ScratchDirectory::Listing());
  }
}

}  // namespace
