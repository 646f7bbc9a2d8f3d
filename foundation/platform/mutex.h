#pragma once

#include <cassert>
#include <mutex>
#include <string>
#include <string_view>

namespace Util {

// A named recursive lock: the thread that holds it may take it again, and must
// release it as many times. The name is for the reader of a debugger or a log;
// the lock never reads it. Not copyable.
class Mutex {
 public:
  explicit Mutex(std::string_view name = {}) : name_(name) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Blocks until the lock is free, then takes it.
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  // Takes the lock only if that needs no waiting.
  bool TryLock() { return mutex_.try_lock(); }

  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::recursive_mutex mutex_;
};

// Holds a Mutex for its own lifetime. Mode kWait waits for the lock, kTry takes
// it only when it is free, and any other mode leaves it alone; IsLocked tells
// whether the guard holds it. The destructor releases what the guard holds.
class ScopedMutexLock {
 public:
  static constexpr int kWait = 0;
  static constexpr int kTry = 1;

  explicit ScopedMutexLock(Mutex* mutex, int mode = kWait) : mutex_(mutex) {
    assert(mutex != nullptr);
    Lock(mode);
  }
  ScopedMutexLock(const ScopedMutexLock&) = delete;
  ScopedMutexLock& operator=(const ScopedMutexLock&) = delete;
  ~ScopedMutexLock() {
    if (locked_) mutex_->Unlock();
  }

  // Takes the lock in the given mode. A guard already holding it keeps it as it
  // is, so that it is never taken twice and released once.
  void Lock(int mode) {
    if (locked_) return;
    if (mode == kWait) {
      mutex_->Lock();
      locked_ = true;
    } else if (mode == kTry) {
      locked_ = mutex_->TryLock();
    }
  }

  bool IsLocked() const { return locked_; }

 private:
  Mutex* mutex_;
  bool locked_ = false;
};

}  // namespace Util
