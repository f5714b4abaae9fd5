#pragma once

#include <cstdio>
#include <string>

namespace k7cat {

/// How a run of k7cat ends.
enum Status : int {
  kSound = 0,       // every block sound
  kFaulty = 1,      // at least one fault
  kUnreadable = 2,  // an image could not be read, a file not extracted, or the command line is wrong
};

/// Tells why `image` cannot be read at all, after the program's and the image's names.
inline Status Refuse(const std::string& image, const std::string& why) {
  std::fprintf(stderr, "k7cat: %s: %s\n", image.c_str(), why.c_str());
  return kUnreadable;
}

}  // namespace k7cat
