#pragma once

#include <stdexcept>

// A failure that leaves the procedure where it arises and goes to the nearest handler up the call
// chain: the usage handler of ToBin::Main, or the write guard of ConvertListing.
class RunTimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
