#include "calc/host/process_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace netcalc {

const int kInterruptSignals[kInterruptSignalCount] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

namespace {

// A slot is filled while its state is kFree, then published; the handler reads only
// published slots. Lock-free atomics are async-signal-safe.
enum SlotState : int { kFree = 0, kFilling = 1, kPublished = 2 };
struct Slot {
  std::atomic<int> state{kFree};
  TemporaryKind kind = TemporaryKind::kFile;
  char path[PATH_MAX] = {};
};
Slot slots[kTemporaryPathSlots];
const char* interruptedMessage = "";
std::size_t interruptedLength = 0;
static_assert(std::atomic<int>::is_always_lock_free);

void writeAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

extern "C" void endInterruptedRun(int signal) {
  for (Slot& slot : slots) {
    if (slot.state.load() == kPublished && slot.kind == TemporaryKind::kFile) unlink(slot.path);
  }
  for (Slot& slot : slots) {
    if (slot.state.load() == kPublished && slot.kind == TemporaryKind::kFolder) rmdir(slot.path);
  }
  // On a terminal the message starts a line of its own: a progress line may be unfinished.
  termios mode;
  if (tcgetattr(STDERR_FILENO, &mode) == 0) writeAll(STDERR_FILENO, "\r\n", 2);
  writeAll(STDERR_FILENO, interruptedMessage, interruptedLength);
  _exit(128 + signal);
}

}  // namespace

void openMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, which is this one.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

int registerTemporaryPath(const std::string& path, TemporaryKind kind) {
  if (path.size() >= PATH_MAX) return -1;
  for (int k = 0; k < kTemporaryPathSlots; ++k) {
    int expected = kFree;
    if (!slots[k].state.compare_exchange_strong(expected, kFilling)) continue;
    slots[k].kind = kind;
    std::memcpy(slots[k].path, path.c_str(), path.size() + 1);
    slots[k].state.store(kPublished);
    return k;
  }
  return -1;
}

void unregisterTemporaryPath(int handle) {
  if (handle >= 0 && handle < kTemporaryPathSlots) slots[handle].state.store(kFree);
}

void installInterruptHandlers(const char* message) {
  interruptedMessage = message;
  interruptedLength = std::strlen(message);
  struct sigaction action {};
  action.sa_handler = endInterruptedRun;
  sigemptyset(&action.sa_mask);
  // One of the signals at a time: a second one waits while the first cleans up.
  for (int signal : kInterruptSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kInterruptSignals) sigaction(signal, &action, nullptr);
}

InterruptsHeld::InterruptsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kInterruptSignals) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

// A signal that came meanwhile is delivered now.
InterruptsHeld::~InterruptsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kInterruptSignals) sigaddset(&held, signal);
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

}  // namespace netcalc
