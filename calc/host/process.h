// What the netcalc process needs of its host for itself: standard streams that are surely
// open, and a clean end when the user interrupts the run. The POSIX host
// (process_posix.cc) does it with descriptors and signals, the Windows host
// (process_win32.cc) with standard handles and a console control handler.
#ifndef CALC_HOST_PROCESS_H_
#define CALC_HOST_PROCESS_H_

#include <string>

namespace netcalc {

// Opens each of the standard streams that is closed on the null device (POSIX: descriptors
// 0, 1 and 2 on /dev/null, 0 for reading, 1 and 2 for writing, so that no file the program
// opens later can take one of them: a swap file or report on descriptor 2 would receive the
// console text and the messages; Windows: the standard handles and C streams on NUL).
// Call first thing in main(), before anything is opened.
void openMissingStandardDescriptors();

// Temporary paths that a signal ending the run removes: files that are not complete yet
// and folders of the run. At most kTemporaryPathSlots at once, each under PATH_MAX bytes.
constexpr int kTemporaryPathSlots = 32;
enum class TemporaryKind { kFile, kFolder };
// Returns a handle for unregisterTemporaryPath, or -1 when the path cannot be held (the
// table is full or the path too long): the path then stays after a signal.
int registerTemporaryPath(const std::string& path, TemporaryKind kind);
// The path is no longer removed on a signal (it is complete, or already gone). -1 is ignored.
void unregisterTemporaryPath(int handle);

// An interrupt then ends the run cleanly: the registered files are removed, then the
// registered folders, message goes to the standard error stream and the process ends with
// status 128 + the signal number. POSIX: SIGINT, SIGTERM, SIGHUP and SIGQUIT, everything
// the handler does being async-signal-safe. Windows: Ctrl+C as SIGINT (130), Ctrl+Break as
// SIGQUIT (131), the closing of the console window, logging off and shutting down as
// SIGHUP (129). message must live for the rest of the run.
void installInterruptHandlers(const char* message);

// While an InterruptsHeld lives, an interrupt waits: it ends the run only once the holder is
// gone, so that the steps between (the renames that put one network's result files in place)
// are done all or not at all. Holders do not nest; hold them for short steps only.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

}  // namespace netcalc

#endif  // CALC_HOST_PROCESS_H_
