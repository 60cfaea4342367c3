// Independent tasks (the solves of the emergency regimes and of the reserves) on a pool of
// threads. Each task writes only its own result, so what the tasks make does not depend on
// how many threads run them or in which order they finish.
#ifndef CALC_PRECISE_TASK_POOL_H_
#define CALC_PRECISE_TASK_POOL_H_

#include <cstdint>
#include <functional>

namespace netcalc {

// The threads of a pool when the command line names none: one per core the system reports
// (at least 1).
int defaultThreadCount();

// Runs task(k, worker) for every k in 0..count - 1 on `threads` threads (at least 1, at most
// count), worker 0..threads - 1 naming the thread, so that a task may keep working state per
// worker. The calling thread waits and, while it waits, shows the progress line of the
// run's watch (calc/model/sweep_guard.h) about once a second once the tasks have run for a
// second: progressPattern with the tasks done (%ld), their count (%ld) and the seconds left
// (%ld, from the pace so far); the line is wiped at the end. An exception thrown by a task
// stops the tasks not yet begun and, once every thread has ended, is thrown again (that of
// the lowest task when several fail).
void runTasks(int32_t count, int threads, const std::function<void(int32_t task, int worker)>& task,
              const char* progressPattern);

}  // namespace netcalc

#endif  // CALC_PRECISE_TASK_POOL_H_
