/*
 * Runs a numbered batch of tasks on several threads while the calling thread waits and shows
 * progress. The workers draw task numbers from one shared atomic counter, so a slow task holds up
 * only its own thread. A failure sets a shared stop flag that keeps further tasks from beginning.
 * The mutex guards the count of running workers and the recorded failure, which is thrown again
 * only after the joins.
 */
#include "calc/precise/task_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "calc/host/console.h"
#include "calc/model/sweep_guard.h"

namespace netcalc {
namespace {

constexpr double kProgressInterval = 1.0;

// Characters of UTF-8 text, the width of a console line.
std::size_t characters(std::string_view utf8) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the others counts each character
  // once: a two-byte Cyrillic letter adds 1.
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The progress line on the run's watch, rewritten in place and wiped at the end.
class ProgressLine {
 public:
  ProgressLine(const char* pattern, long total)
      : pattern_(pattern), total_(total), watch_(sweepWatch()) {
    if (watch_ != nullptr) started_ = watch_->seconds();
    nextShow_ = started_ + kProgressInterval;
  }
  ~ProgressLine() {
    if (shownWidth_ == 0) return;
    std::string wipe(shownWidth_ + 2, ' ');
    wipe.front() = '\r';
    wipe.back() = '\r';
    watch_->show(wipe);
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void show(long done) {
    if (watch_ == nullptr || pattern_ == nullptr || done >= total_) return;
    const double now = watch_->seconds();
    if (now < nextShow_) return;
    nextShow_ = now + kProgressInterval;
    // With 10 of 40 tasks done in 5 s the pace is 0.5 s a task and 15 s are left; while none is
    // done the estimate is 0.
    const double pace = done > 0 ? (now - started_) / static_cast<double>(done) : 0.0;
    const long left = static_cast<long>(pace * static_cast<double>(total_ - done) + 0.5);
    std::string line = "\r" + formatText(pattern_, done, total_, left);
    // The leading carriage return takes no column. A shorter line is then padded to the widest so
    // far, or the tail of the older text would stay visible.
    const std::size_t width = characters(line) - 1;
    if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
    shownWidth_ = std::max(shownWidth_, width);
    watch_->show(line);
  }

 private:
  const char* pattern_;
  long total_;
  SweepWatch* watch_;
  double started_ = 0;
  double nextShow_ = 0;
  std::size_t shownWidth_ = 0;
};

}  // namespace

int defaultThreadCount() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void runTasks(int32_t count, int threads, const std::function<void(int32_t, int)>& task,
              const char* progressPattern) {
  if (count <= 0) return;
  // The clamp needs an upper bound of at least 1, which the return above ensures.
  threads = std::clamp(threads, 1, static_cast<int>(count));
  std::atomic<int32_t> next{0};
  std::atomic<long> done{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable ended;
  int running = threads;
  int32_t failedTask = count;
  std::exception_ptr failure;

  auto work = [&](int worker) {
    for (;;) {
      const int32_t k = next.fetch_add(1);
      if (k >= count || stop.load()) break;
      try {
        task(k, worker);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (k < failedTask) {
          failedTask = k;
          failure = std::current_exception();
        }
        stop.store(true);
      }
      done.fetch_add(1);
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (--running == 0) ended.notify_all();
  };

  ProgressLine progress(progressPattern, count);
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int w = 0; w < threads; ++w) pool.emplace_back(work, w);
  // The watch may end a run that takes too long by throwing from its clock: the tasks not
  // yet begun are then left, and the threads end before the exception goes on.
  std::exception_ptr watchFailure;
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
      ended.wait_for(lock, std::chrono::milliseconds(100));
      if (watchFailure) continue;
      // Shown without the mutex, so that workers can record a failure or sign off meanwhile.
      lock.unlock();
      try {
        progress.show(done.load());
      } catch (...) {
        watchFailure = std::current_exception();
        stop.store(true);
      }
      lock.lock();
    }
  }
  // The workers refer to locals of this call, so they must end before an exception unwinds it. The
  // watch's exception goes before a task's.
  for (std::thread& t : pool) t.join();
  if (watchFailure) std::rethrow_exception(watchFailure);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace netcalc
