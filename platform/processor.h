#pragma once

// What the processor runs, for the code paths chosen once at run time.

namespace platform {

/// True when the processor runs AVX2 instructions; false where this build cannot ask.
inline bool HasAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();  // may run before the constructors that would do it
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace platform
