// Any bytes as a listing: the whole checker run into a log in memory. It ends either with the
// documented failure or with a log that starts and ends as the report promises, within its limits.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "checker/main_mod.h"
#include "platform/text_encoding.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

struct MemoryWindow : MainMod::ReportWindow {
  void ReplaceLog(std::string text) override { log = std::move(text); }
  bool Show() override { return shown = true; }
  void ShowFailure(std::string_view text) override { failure = text; }
  std::string log;
  bool shown = false;
  std::string failure;
};

const std::string& ListingPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/k7kit-checker-fuzz-XXXXXX";
    Require(mkdtemp(pattern) != nullptr, "a scratch directory");
    return std::string(pattern) + "/listing.bas";
  }();
  return path;
}

// Beyond this many characters the report log takes no more coded message.
constexpr std::size_t kLogLimit = 27585;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(ListingPath().c_str(), "wb");
  Require(file != nullptr, "the listing can be written");
  Require(std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0, "the listing is written");

  MainMod::ReportErrorCount = 0;
  MainMod::ReportLineNumber.clear();
  MemoryWindow window;
  const MainMod::ExitStatus status = MainMod::Main(ListingPath(), window);

  if (status == MainMod::ExitStatus::kNotChecked) {
    Require(!window.shown && !window.failure.empty(), "a failure is told and shows no report");
    return 0;
  }
  const std::string& log = window.log;
  Require(window.shown && window.failure.empty(), "a checked listing shows its report");
  Require(platform::IsValidUtf8(log), "the log is UTF-8");
  Require(log.starts_with("Started.\r\n"), "the log starts with the start line");
  const bool clean = log == "Started.\r\n\r\nEOF.: OK.\r\n";
  Require(clean == (status == MainMod::ExitStatus::kNoFinding), "the status says whether anything was found");
  Require(log.ends_with("\r\nEOF.: OK.\r\n") || log.ends_with("Too many errors !\r\n") ||
              platform::CharacterCount(log) >= kLogLimit,
          "the log ends with the end line, unless it ran out of room");
  return 0;
}
