#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "calc/host/process.h"
#include "calc/host/wide_text.h"

namespace netcalc {
namespace {

// The longest temporary path held, in UTF-16 units.
constexpr std::size_t kLongestPath = 4096;

// A slot is filled while its state is kFree, then published; the handler (which Windows runs
// on a thread of its own) reads only published slots.
enum SlotState : int { kFree = 0, kFilling = 1, kPublished = 2 };
struct Slot {
  std::atomic<int> state{kFree};
  TemporaryKind kind = TemporaryKind::kFile;
  wchar_t path[kLongestPath] = {};
};
Slot slots[kTemporaryPathSlots];
const char* interruptedMessage = "";
std::atomic<bool> ending{false};
// Set while an InterruptsHeld lives: the handler waits for the holder to go.
std::atomic<bool> held{false};

constexpr int kSigHup = 1, kSigInt = 2, kSigQuit = 3;

void writeMessage(const char* utf8) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(error, &mode)) {
    // On the console the message starts a line of its own: a progress line may be unfinished.
    const std::u16string text = u"\r\n" + utf8ToUtf16(utf8);
    WriteConsoleW(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  WriteFile(error, utf8, static_cast<DWORD>(std::strlen(utf8)), &written, nullptr);
}

BOOL WINAPI endInterruptedRun(DWORD event) {
  int signal = kSigHup;
  if (event == CTRL_C_EVENT) signal = kSigInt;
  if (event == CTRL_BREAK_EVENT) signal = kSigQuit;
  // One interrupt at a time: a second one waits while the first cleans up.
  if (ending.exchange(true)) {
    Sleep(INFINITE);
    return TRUE;
  }
  while (held.load()) Sleep(1);
  // The files are open (for deletion too) in the thread that the interrupt stopped: deleted,
  // they linger until the process ends. One inside a registered folder is first moved out
  // beside it, so that the folder is empty and goes now.
  int moved = 0;
  for (Slot& slot : slots) {
    if (slot.state.load() != kPublished || slot.kind != TemporaryKind::kFile) continue;
    for (const Slot& folder : slots) {
      const std::size_t length = std::wcslen(folder.path);
      if (folder.state.load() != kPublished || folder.kind != TemporaryKind::kFolder ||
          std::wcsncmp(slot.path, folder.path, length) != 0 || slot.path[length] != L'\\') {
        continue;
      }
      wchar_t outside[kLongestPath + 16];
      std::swprintf(outside, sizeof outside / sizeof outside[0], L"%ls-%d.deleted", folder.path,
                    moved++);
      if (MoveFileExW(slot.path, outside, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(outside);
      }
      break;
    }
    DeleteFileW(slot.path);
  }
  for (Slot& slot : slots) {
    if (slot.state.load() == kPublished && slot.kind == TemporaryKind::kFolder) {
      RemoveDirectoryW(slot.path);
    }
  }
  writeMessage(interruptedMessage);
  ExitProcess(static_cast<UINT>(128 + signal));
  return TRUE;
}

// A standard stream whose handle is missing is opened on NUL.
void openOnNull(std::FILE* stream, DWORD which, const char* mode) {
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && _fileno(stream) >= 0 &&
      _get_osfhandle(_fileno(stream)) != -1 && _get_osfhandle(_fileno(stream)) != -2) {
    return;
  }
  if (std::freopen("NUL", mode, stream) != nullptr) {
    SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
  }
}

}  // namespace

void openMissingStandardDescriptors() {
  openOnNull(stdin, STD_INPUT_HANDLE, "rb");
  openOnNull(stdout, STD_OUTPUT_HANDLE, "wb");
  openOnNull(stderr, STD_ERROR_HANDLE, "wb");
}

int registerTemporaryPath(const std::string& path, TemporaryKind kind) {
  const std::u16string wide = utf8ToUtf16(path);
  if (wide.size() >= kLongestPath) return -1;
  for (int k = 0; k < kTemporaryPathSlots; ++k) {
    int expected = kFree;
    if (!slots[k].state.compare_exchange_strong(expected, kFilling)) continue;
    slots[k].kind = kind;
    std::memcpy(slots[k].path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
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
  SetConsoleCtrlHandler(endInterruptedRun, TRUE);
}

InterruptsHeld::InterruptsHeld() { held.store(true); }
InterruptsHeld::~InterruptsHeld() { held.store(false); }

}  // namespace netcalc
