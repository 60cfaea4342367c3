// The pool of threads of the studies: every task once, a failing task's exception, and a
// watch that ends a long run from its clock.
#include "calc/precise/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "calc/model/sweep_guard.h"

namespace netcalc {
namespace {

TEST(TaskPoolTest, EveryTaskRunsOnceOnAnyNumberOfThreads) {
  for (int threads : {1, 3, 16, 200}) {
    std::vector<std::atomic<int>> runs(97);
    std::vector<int> workers(97, -1);
    runTasks(
        97, threads,
        [&](int32_t k, int worker) {
          ++runs[k];
          workers[k] = worker;
        },
        nullptr);
    for (int k = 0; k < 97; ++k) {
      EXPECT_EQ(runs[k].load(), 1) << threads << " threads, task " << k;
      EXPECT_GE(workers[k], 0);
      EXPECT_LT(workers[k], std::min(threads, 97));
    }
  }
  runTasks(
      0, 4, [](int32_t, int) { FAIL() << "no task to run"; }, nullptr);
}

TEST(TaskPoolTest, AFailingTaskIsThrownAgainAfterTheThreadsEnd) {
  std::atomic<int> ran{0};
  try {
    runTasks(
        50, 4,
        [&](int32_t k, int) {
          ++ran;
          if (k == 7 || k == 30) throw std::runtime_error("task " + std::to_string(k));
        },
        nullptr);
    FAIL() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    // The lowest of those that failed, whichever thread ran it.
    EXPECT_STREQ(e.what(), "task 7");
  }
  EXPECT_LE(ran.load(), 50);
}

// A watch whose clock passes a second at every look and throws once the progress has shown.
class ImpatientWatch : public SweepWatch {
 public:
  double seconds() override {
    if (shown_ > 0) {
      threw_ = true;
      throw std::runtime_error("too long");
    }
    return now_ += 2.0;
  }
  void show(std::string_view text) override {
    if (shown_++ == 0) first_ = text;
  }
  std::atomic<int> shown_{0};
  std::atomic<bool> threw_{false};
  std::string first_;

 private:
  double now_ = 0;
};

TEST(TaskPoolTest, AWatchThatEndsTheRunStopsThePool) {
  ImpatientWatch watch;
  setSweepWatch(&watch);
  std::atomic<int> ran{0};
  try {
    // The tasks run until the watch has thrown: only the pool's stop can end the run.
    runTasks(
        8, 2,
        [&](int32_t, int) {
          ++ran;
          while (!watch.threw_.load()) std::this_thread::yield();
        },
        "%ld из %ld, осталось %ld с");
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "too long");
  }
  setSweepWatch(nullptr);
  EXPECT_NE(watch.first_.find("0 из 8"), std::string::npos) << watch.first_;
  EXPECT_LE(ran.load(), 8);
}

}  // namespace
}  // namespace netcalc
