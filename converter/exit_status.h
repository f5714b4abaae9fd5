#pragma once

/// What a converter tells its caller when it ends.
enum class ExitStatus : int {
  kImageWritten = 0,
  kUsageBoxShown = 1,
  kLockedFileBoxShown = 2,
  kUnexpectedError = 3,  // an error that no handler took
};
