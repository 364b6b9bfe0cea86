#include "os/run_aside.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace os {

void RunAside(const std::function<void()>& work, const std::function<void()>& meanwhile) {
  if (!meanwhile) {
    work();
    return;
  }
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr failure;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
      ended.notify_one();
    });
  } catch (const std::system_error&) {
    work();  // no thread to be had: the wait is the caller's, as without a `meanwhile`
    return;
  }
  std::unique_lock<std::mutex> lock(mutex);
  while (!ended.wait_for(lock, std::chrono::milliseconds(kAsideLookUpMs), [&] { return done; })) {
    lock.unlock();
    try {
      meanwhile();
    } catch (...) {
      // The work goes on whatever the caller's hook does; it is waited for all the same.
    }
    lock.lock();
  }
  lock.unlock();
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace os
