// What the netcalc process needs of a POSIX host for itself: standard descriptors that are
// surely open, and a clean end when a signal interrupts the run.
#ifndef CALC_HOST_PROCESS_POSIX_H_
#define CALC_HOST_PROCESS_POSIX_H_

#include <string>

namespace netcalc {

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null (0 for reading, 1
// and 2 for writing), so that no file the program opens later can take one of them: a
// swap file or report on descriptor 2 would receive the console text and the messages.
// Call first thing in main(), before anything is opened.
void openMissingStandardDescriptors();

// Temporary paths that a signal ending the run removes: files that are not complete yet
// and folders of the run. At most kTemporaryPathSlots at once, each under PATH_MAX bytes.
constexpr int kTemporaryPathSlots = 16;
enum class TemporaryKind { kFile, kFolder };
// Returns a handle for unregisterTemporaryPath, or -1 when the path cannot be held (the
// table is full or the path too long): the path then stays after a signal.
int registerTemporaryPath(const std::string& path, TemporaryKind kind);
// The path is no longer removed on a signal (it is complete, or already gone). -1 is ignored.
void unregisterTemporaryPath(int handle);

// SIGINT, SIGTERM, SIGHUP and SIGQUIT then end the run cleanly: the registered files are
// removed, then the registered folders, message goes to the standard error stream and the
// process ends with status 128 + the signal number. Everything the handler does is
// async-signal-safe. message must live for the rest of the run.
void installInterruptHandlers(const char* message);

// The signals installInterruptHandlers catches.
inline constexpr int kInterruptSignalCount = 4;
extern const int kInterruptSignals[kInterruptSignalCount];

}  // namespace netcalc

#endif  // CALC_HOST_PROCESS_POSIX_H_
