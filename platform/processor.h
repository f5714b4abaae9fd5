#pragma once

// What the processor runs, for the code paths chosen once at run time.

#include <cstdint>

namespace platform {

/// Thirty-two zeros then thirty-two 0xFF: loaded at `kTailFlags + n` as 32 bytes (or at
/// `kTailFlags + 16 + n` as 16), it flags the last n bytes only: those that a last load ending at
/// the end of a buffer reads and the loads before it did not.
inline constexpr std::uint8_t kTailFlags[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

/// True when the processor runs AVX2 instructions; false where this build cannot ask.
inline bool HasAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();  // may run before the constructors that would do it
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

/// True when the processor runs PCLMULQDQ (carry-less multiplication) and SSE4.1; false where this
/// build cannot ask.
inline bool HasPclmul() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#else
  return false;
#endif
}

}  // namespace platform
