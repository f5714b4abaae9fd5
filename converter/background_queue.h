#pragma once

#include <cstddef>
#include <functional>
#include <version>

#if defined(__cpp_lib_jthread)
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#endif

/// Jobs run one after another, in the order given, beside the calling thread: the converter reads
/// the listing ahead and writes the image behind while it prepares the text. The thread is started
/// by the first job and ended, once the jobs given are done, with this object. Where the standard
/// library has no threads (MinGW's win32 model), each job runs at once in the caller.
class BackgroundQueue {
 public:
  BackgroundQueue() = default;
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;

  /// Adds `job`, which must not throw, after the jobs given before it.
  void Push(std::function<void()> job);
  /// Returns once at most `left` of the jobs given are not done.
  void WaitUntilLeft(std::size_t left);

#if defined(__cpp_lib_jthread)
 private:
  void Serve(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::function<void()>> jobs_;  // not done yet; the first is running
  std::jthread thread_;                     // last: it ends before the members it uses
#endif
};
