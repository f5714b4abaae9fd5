/*
 * Creates a uniquely named directory, makes it current, and on destruction goes back and deletes
 * it with its contents. The current directory belongs to the whole process, so nested objects must
 * end in reverse order, and the file helpers resolve relative names against it.
 */
#pragma once

// Test support: a fresh directory that is the current directory for as long as the object lives.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <vector>
#include <string>
#include <string_view>

class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "k7kit-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    // Left first, so that the directory is not current while it is removed.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    // Gives back owner rights a test may have taken away, without which the removal could fail.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  static void Write(const std::filesystem::path& name, std::string_view bytes) {
    if (name.has_parent_path()) std::filesystem::create_directories(name.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes can be read back at
    // once.
    std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // A file that cannot be opened reads as empty.
  static std::string Read(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  /// The names in the current directory, sorted; hidden temporary files included.
  static std::string Listing() {
    std::string names;
    std::vector<std::string> sorted;
    // Iteration order is unspecified, hence the sort.
    for (const auto& entry : std::filesystem::directory_iterator(".")) sorted.push_back(entry.path().filename());
    std::sort(sorted.begin(), sorted.end());
    for (const auto& name : sorted) names += (names.empty() ? "" : " ") + name;
    return names;
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};
