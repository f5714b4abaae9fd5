#include "checker/console_report.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/message_box.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MainMod {

// Sixteen bytes are copied at a time where SSE2 is there, of which only those before a CR count:
// the copy never runs ahead of what it reads, so it needs no room beyond the log's size.
std::string WithLfLineEnds(std::string_view log) {
  std::string text(log.size(), '\0');
  const char* in = log.data();
  const char* const end = in + log.size();
  char* out = text.data();
  const auto takeCr = [&] {
    const bool pair = in + 1 < end && in[1] == '\n';
    if (!pair) *out++ = '\r';
    ++in;  // the LF of a pair is copied as any other byte
  };
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - in >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
    const int run = crs == 0 ? 16 : std::countr_zero(crs);
    in += run;
    out += run;
    if (crs != 0) takeCr();
  }
#endif
  while (in < end) {
    if (*in == '\r') {
      takeCr();
    } else {
      *out++ = *in++;
    }
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

void ConsoleReport::ReplaceLog(std::string log) { log_ = std::move(log); }

bool ConsoleReport::Show() {
  const std::string text = WithLfLineEnds(log_);
  errno = 0;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (!written) {
    ShowFailure(std::string("Could not write the report to standard output: ") +
                (errno != 0 ? std::strerror(errno) : "the write failed") + ".");
  }
  return written;
}

void ConsoleReport::ShowFailure(std::string_view text) {
  platform::WriteBoxToStandardError(kCheckerTitle, text);
}

}  // namespace MainMod
