#include "platform/message_box.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "platform/display.h"
#include "platform/message_box_module.h"

namespace platform {
namespace {

// The folder of the running executable, with its trailing '/'.
std::string ExecutableFolder() {
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return {};
  const std::string path(exe, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

// The module holding the Qt code, so that a run that shows no box never loads Qt at all. It sits
// beside the executable in a build tree, and in lib/k7kit/ beside bin/ once installed.
void* LoadModule() {
  const std::string folder = ExecutableFolder();
  if (folder.empty()) return nullptr;
  for (const std::string& candidate : {folder + kMessageBoxModuleFile,
                                       folder + "../" + kInstalledModuleFolder + kMessageBoxModuleFile}) {
    if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  }
  return nullptr;
}

bool ShowThroughModule(std::string_view title, std::string_view text) {
  void* module = LoadModule();
  if (module == nullptr) return false;
  auto* show = reinterpret_cast<ShowErrorBoxFunction*>(dlsym(module, kShowErrorBoxSymbol));
  // The module stays loaded: Qt does not survive being unloaded.
  return show != nullptr && show(std::string(title).c_str(), std::string(text).c_str()) != 0;
}

}  // namespace

void ShowErrorBox(std::string_view title, std::string_view text) {
  if (HasDisplay() && ShowThroughModule(title, text)) return;
  WriteBoxToStandardError(title, text);
}

void ReportUnhandledError(std::string_view programName, std::string_view what) {
  std::fprintf(stderr, "%.*s: unexpected error: %.*s\n", static_cast<int>(programName.size()),
               programName.data(), static_cast<int>(what.size()), what.data());
}

}  // namespace platform
