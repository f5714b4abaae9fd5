/*
 * Runs jobs in order on one thread that the first Push creates. A job stays in jobs_ until it has
 * run, so the size of the deque is the number of unfinished jobs, which WaitUntilLeft watches.
 */
#include "converter/background_queue.h"

#include <utility>

#include "platform/file_system.h"

#if defined(__cpp_lib_jthread)

void BackgroundQueue::Push(std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  if (!thread_.joinable()) {
    thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  } else {
    changed_.notify_all();
  }
}

void BackgroundQueue::WaitUntilLeft(std::size_t left) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return jobs_.size() <= left; });
}

void BackgroundQueue::Serve(std::stop_token stop) {
  platform::KeepInterruptionsFromThisThread();
  std::unique_lock lock(mutex_);
  // After a stop request the wait still returns true while jobs are left, so the queue is emptied
  // before the thread ends.
  while (changed_.wait(lock, stop, [this] { return !jobs_.empty(); })) {
    std::function<void()>& job = jobs_.front();  // stays in place: jobs are added at the back
    lock.unlock();
    job();
    lock.lock();
    jobs_.pop_front();
    changed_.notify_all();
  }
}

#else

void BackgroundQueue::Push(std::function<void()> job) { job(); }

void BackgroundQueue::WaitUntilLeft(std::size_t) {}

#endif
