#pragma once

namespace k7cat {

/// How a run of k7cat ends.
enum Status : int {
  kSound = 0,       // every block sound
  kFaulty = 1,      // at least one fault
  kUnreadable = 2,  // an image could not be read, a file not extracted, or the command line is wrong
};

}  // namespace k7cat
