/*
 * Keeps one job at a time for a thread that the first Start creates. job_, guarded by mutex_, is
 * the whole state: set while a job waits or runs, empty once it is done.
 */
#include "converter/background_job.h"

#include <utility>

#if defined(__cpp_lib_jthread)

void BackgroundJob::Start(std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    job_ = std::move(job);
  }
  if (!thread_.joinable()) {
    thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  } else {
    changed_.notify_all();
  }
}

void BackgroundJob::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !job_; });
}

void BackgroundJob::Serve(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (changed_.wait(lock, stop, [this] { return static_cast<bool>(job_); })) {
    lock.unlock();
    job_();  // Start waits for this job before it replaces it
    lock.lock();
    // Cleared only after the job has run, so that Wait cannot return early.
    job_ = nullptr;
    changed_.notify_all();
  }
}

#else

void BackgroundJob::Start(std::function<void()> job) { job(); }

void BackgroundJob::Wait() {}

#endif
