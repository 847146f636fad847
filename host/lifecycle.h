// The two pieces of state that the host's threads share to decide when to stop: the
// activity clock (the time of the last activity) and the one-shot stop signal.
// Thread-safety: both may be used from any thread without further locking.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Nanoseconds since 1970-01-01 UTC of the last activity, one atomic 64-bit value.
class ActivityClock {
 public:
  static std::int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  void touch() { set(nowNanos()); }
  void set(std::int64_t nanos) { last_.exchange(nanos); }
  std::int64_t last() const { return last_.load(); }
  // Time since the last activity.
  std::chrono::nanoseconds quietFor() const { return std::chrono::nanoseconds(nowNanos() - last()); }

 private:
  std::atomic<std::int64_t> last_{nowNanos()};
};

// Triggering more than once is harmless; waiters wake at the first trigger.
class StopSignal {
 public:
  void trigger() {
    {
      std::lock_guard lock(mu_);
      triggered_ = true;
    }
    changed_.notify_all();
  }
  bool triggered() const {
    std::lock_guard lock(mu_);
    return triggered_;
  }
  // Waits at most `limit`; answers whether the signal has fired.
  template <class Rep, class Period>
  bool waitFor(std::chrono::duration<Rep, Period> limit) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, limit, [&] { return triggered_; });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  bool triggered_ = false;
};
