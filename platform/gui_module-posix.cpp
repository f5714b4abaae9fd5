/*
 * Looks for the module relative to the executable, whatever the current directory, and resolves
 * entry points by name in the one handle kept for the process.
 */
#include "platform/gui_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace platform {
namespace {

// The folder of the running executable, with its trailing '/'.
std::string ExecutableFolder() {
  char exe[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return {};
  const std::string path(exe, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

void* LoadModule() {
  const std::string folder = ExecutableFolder();
  if (folder.empty()) return nullptr;
  for (const std::string& candidate : {folder + kGuiModuleFile,
                                       folder + "../" + kInstalledModuleFolder + kGuiModuleFile}) {
    if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  }
  return nullptr;
}

}  // namespace

void* GuiEntryPoint(const char* symbol) {
  // Initialized once, even with concurrent first calls; a failed load is remembered too and not
  // retried.
  static void* const module = LoadModule();
  return module != nullptr ? dlsym(module, symbol) : nullptr;
}

}  // namespace platform
