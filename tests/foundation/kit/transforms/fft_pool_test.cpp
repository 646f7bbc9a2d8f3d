// The FFT pool and the lock it is made under.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "foundation/kit/transforms/fft_pool.h"
#include "foundation/platform/mutex.h"

namespace {

// Runs `work` while another thread holds `mutex`, and tells whether it finished
// without waiting for the lock (a generous bound stands in for "never").
template <class Work>
bool RunsWhileLocked(Util::Mutex& mutex, Work work) {
  std::promise<void> locked;
  std::promise<void> release;
  std::thread holder([&] {
    const Util::ScopedMutexLock guard(&mutex);
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  auto done = std::async(std::launch::async, work);
  const bool finished = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  release.set_value();
  holder.join();
  done.wait();
  return finished;
}

TEST(FFTPoolTest, NamesItsLockAfterItself) {
  Util::FFTPool pool("TempPartConvFFTPool");
  EXPECT_EQ(pool.Name(), "TempPartConvFFTPool");
  EXPECT_EQ(pool.PoolMutex().Name(), "TempPartConvFFTPool Critical Section");
}

TEST(FFTPoolTest, MakesEachOrderOnceAndServesItWithoutTheLock) {
  Util::FFTPool pool("pool");
  pool.Prepare(10);
  IPP::FFTState_Float* setUp = pool.Get(10);
  ASSERT_NE(setUp, nullptr);
  EXPECT_TRUE(RunsWhileLocked(pool.PoolMutex(), [&] {
    pool.Prepare(10);
    EXPECT_EQ(pool.Get(10), setUp);
    EXPECT_EQ(pool.Get(32), nullptr);
    pool.Prepare(40);
  }));
  EXPECT_EQ(pool.Get(31), nullptr);
}

TEST(FFTPoolTest, WorkBufferOnlyGrows) {
  Util::FFTPool pool("pool");
  pool.Prepare(3);
  EXPECT_EQ(pool.WorkBuffer(), nullptr);
  pool.Prepare(12);
  std::uint8_t* large = pool.WorkBuffer();
  EXPECT_NE(large, nullptr);
  pool.Prepare(4);
  EXPECT_EQ(pool.WorkBuffer(), large);

  // Every set-up transforms with the shared buffer.
  std::vector<float> ones(4096, 1.0f);
  std::vector<float> spectrum(4098);
  IPP::FFTForward_Float(ones.data(), spectrum.data(), pool.Get(12), pool.WorkBuffer());
  EXPECT_EQ(spectrum[0], 4096.0f);
  EXPECT_EQ(spectrum[2], 0.0f);
}

TEST(FFTPoolTest, ThreadsAskingAtOnceGetOneSetUp) {
  Util::FFTPool pool("pool");
  constexpr int kThreads = 8;
  std::vector<IPP::FFTState_Float*> seen(kThreads, nullptr);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads)
        std::this_thread::yield();
      seen[t] = pool.Get(9);
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  ASSERT_NE(seen[0], nullptr);
  for (IPP::FFTState_Float* setUp : seen)
    EXPECT_EQ(setUp, seen[0]);
}

TEST(ScopedMutexLockTest, ModesDecideWhetherTheGuardHoldsTheLock) {
  Util::Mutex mutex("test");
  {
    const Util::ScopedMutexLock none(&mutex, 2);
    EXPECT_FALSE(none.IsLocked());
  }
  {
    Util::ScopedMutexLock guard(&mutex, Util::ScopedMutexLock::kTry);
    EXPECT_TRUE(guard.IsLocked());
    // Taking it again through the same guard must not leave it held twice.
    guard.Lock(Util::ScopedMutexLock::kWait);
    EXPECT_TRUE(guard.IsLocked());
  }
  // Released: another thread can take it, and a try from here then fails.
  std::promise<void> locked;
  std::promise<void> release;
  std::thread holder([&] {
    const Util::ScopedMutexLock guard(&mutex, Util::ScopedMutexLock::kTry);
    EXPECT_TRUE(guard.IsLocked());
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  {
    const Util::ScopedMutexLock attempt(&mutex, Util::ScopedMutexLock::kTry);
    EXPECT_FALSE(attempt.IsLocked());
  }
  release.set_value();
  holder.join();
}

}  // namespace
