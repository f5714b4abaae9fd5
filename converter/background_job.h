#pragma once

#include <functional>
#include <version>

#if defined(__cpp_lib_jthread)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

/// One job at a time run beside the calling thread, so that the converter reads the listing ahead
/// and writes the image behind while it prepares the text. The thread is started by the first job
/// and ended, once its job is done, with this object. Where the standard library has no threads
/// (MinGW's win32 model), each job runs at once in the caller.
class BackgroundJob {
 public:
  BackgroundJob() = default;
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  /// Starts `job`, which must not throw; the job started before it must have been waited for.
  void Start(std::function<void()> job);
  /// Returns once the job started last is done.
  void Wait();

#if defined(__cpp_lib_jthread)
 private:
  void Serve(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::function<void()> job_;  // empty when no job is waiting or running
  std::jthread thread_;        // last: it ends before the members it uses
#endif
};
