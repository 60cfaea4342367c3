/*
 * Carries UTF-8 text to a Windows console as UTF-16 and brings typed lines and keys back as UTF-8
 * and CP866. Where a stream is not a console, plain bytes are read or written instead, and input
 * makes that choice anew on each call. Output may be cut in the middle of a character, so
 * unfinished bytes wait in pending_ for the next write. Piped line and key reads share
 * lineEndPending_, which keeps the LF of a CR LF taken as a key from being read as an empty
 * answer.
 */
#include "calc/host/console_win32.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <iostream>
#include <streambuf>

#include "calc/host/dos_text.h"
#include "calc/host/wide_text.h"

namespace netcalc {
namespace {

// The casts between wchar_t and char16_t buffers below rely on this.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

constexpr int kEscape = 27;
constexpr int kEnter = 13;
constexpr wchar_t kCtrlZ = 0x1A;

HANDLE handleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode fails for files and pipes, which is what tells a redirected stream from a
  // console.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// Writes UTF-8 text to a console window as UTF-16.
void writeToConsole(HANDLE console, std::string_view utf8) {
  const std::u16string wide = utf8ToUtf16(utf8);
  const auto* text = reinterpret_cast<const wchar_t*>(wide.data());
  std::size_t left = wide.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(left < 8192 ? left : 8192);
    // Long text goes out in pieces, 20000 units as 8192, 8192 and 3616. A write that makes no
    // progress ends the loop, which would otherwise never finish.
    if (!WriteConsoleW(console, text, chunk, &written, nullptr) || written == 0) return;
    text += written;
    left -= written;
  }
}

// The input mode to restore when Ctrl+C or the closing of the window ends the program
// during a key read. Set only while RawKeyMode is alive.
HANDLE volatile savedModeHandle = nullptr;
DWORD savedMode = 0;

// Windows runs this handler on a thread of its own, so it can come at any moment of a key read; a
// null handle means there is nothing to restore.
BOOL WINAPI restoreModeAndGoOn(DWORD) {
  if (savedModeHandle != nullptr) SetConsoleMode(savedModeHandle, savedMode);
  return FALSE;  // the default handling (the end of the program) follows
}

// Console input without line input and echo for the length of one key read; Ctrl+C still
// ends the program.
class RawKeyMode {
 public:
  // The saved mode and handle are globals, so only one RawKeyMode may be active at a time.
  explicit RawKeyMode(HANDLE input) : input_(input) {
    if (!GetConsoleMode(input, &savedMode)) return;
    active_ = true;
    // The handle is published after the mode is saved, and the handler installed before the mode
    // changes, so an interruption at any point finds a valid mode to restore.
    savedModeHandle = input;
    SetConsoleCtrlHandler(restoreModeAndGoOn, TRUE);
    SetConsoleMode(input, savedMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  }
  ~RawKeyMode() {
    if (!active_) return;
    SetConsoleMode(input_, savedMode);
    savedModeHandle = nullptr;
    SetConsoleCtrlHandler(restoreModeAndGoOn, FALSE);
  }
  RawKeyMode(const RawKeyMode&) = delete;
  RawKeyMode& operator=(const RawKeyMode&) = delete;

 private:
  HANDLE input_;
  bool active_ = false;
};

// The buffer of a standard stream: UTF-16 to a console window, bytes elsewhere.
class StandardStreamBuffer : public std::streambuf {
 public:
  StandardStreamBuffer(std::FILE* stream, DWORD which)
      : stream_(stream), console_(GetStdHandle(which)) {
    if (!isConsole(console_)) console_ = nullptr;
  }

 protected:
  // No put area is ever set, so single characters arrive here and take the same path as longer
  // text. An eof argument carries no character and is answered with success.
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    if (console_ == nullptr) {
      const std::size_t n = std::fwrite(text, 1, static_cast<std::size_t>(size), stream_);
      std::fflush(stream_);
      return static_cast<std::streamsize>(n);
    }
    pending_.append(text, static_cast<std::size_t>(size));
    const std::size_t complete = completeUtf8Prefix(pending_);
    writeToConsole(console_, std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    // Held-back bytes count as written; a smaller number would put the stream into a failed state.
    // For a two-byte letter sent as D0 and then AF, the first call shows nothing and the second
    // shows the letter.
    return size;
  }

 private:
  std::FILE* stream_;
  HANDLE console_;
  std::string pending_;
};

}  // namespace

std::ostream& win32OutputStream() {
  // The buffer is constructed before the stream and therefore destroyed after it, so the stream
  // never refers to a dead buffer. The error stream follows the same order.
  static StandardStreamBuffer buffer(stdout, STD_OUTPUT_HANDLE);
  static std::ostream stream(&buffer);
  return stream;
}

std::ostream& win32ErrorStream() {
  static StandardStreamBuffer buffer(stderr, STD_ERROR_HANDLE);
  static std::ostream stream(&buffer);
  return stream;
}

Win32Console::Win32Console(std::FILE* input, std::FILE* fallback)
    : input_(input), fallback_(fallback) {
  // CONOUT$ names the console even when the standard output is redirected. Read access is
  // requested as well because GetConsoleMode requires it.
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (isConsole(console)) {
    output_ = console;
  } else if (console != INVALID_HANDLE_VALUE) {
    CloseHandle(console);
  }
}

Win32Console::~Win32Console() {
  if (output_ != nullptr) CloseHandle(static_cast<HANDLE>(output_));
}

void Win32Console::write(std::string_view utf8) {
  if (output_ == nullptr) {
    std::fwrite(utf8.data(), 1, utf8.size(), fallback_);
    std::fflush(fallback_);
    return;
  }
  pending_.append(utf8);
  const std::size_t complete = completeUtf8Prefix(pending_);
  writeToConsole(static_cast<HANDLE>(output_), std::string_view(pending_).substr(0, complete));
  pending_.erase(0, complete);
}

bool Win32Console::readLine(std::string& line) {
  line.clear();
  const HANDLE input = handleOf(input_);
  if (isConsole(input)) {
    lineEndPending_ = false;
    std::u16string typed;
    for (;;) {
      wchar_t buffer[256];
      DWORD got = 0;
      if (!ReadConsoleW(input, buffer, 256, &got, nullptr) || got == 0) break;
      typed.append(reinterpret_cast<const char16_t*>(buffer), got);
      // A line longer than the buffer arrives in parts: 300 characters with CR LF come as 256 and
      // then 46 units, and only the LF ends the answer.
      if (typed.back() == u'\n') break;
    }
    // Nothing read at all is the end of input, whereas Enter alone arrives as a line end and
    // becomes an empty answer with true.
    if (typed.empty()) return false;
    while (!typed.empty() && (typed.back() == u'\n' || typed.back() == u'\r')) typed.pop_back();
    if (typed.size() == 1 && typed[0] == kCtrlZ) return false;
    line = utf16ToUtf8(typed);
    return true;
  }
  int c = std::getc(input_);
  if (c == '\n' && lineEndPending_) c = std::getc(input_);  // the LF of a CR LF key
  lineEndPending_ = false;
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line += static_cast<char>(c);
    c = std::getc(input_);
  }
  // Only one CR is removed, the one belonging to the line end; earlier ones stay in the answer.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

int Win32Console::readKey() {
  return isConsole(handleOf(input_)) ? readConsoleKey() : readPipedKey();
}

int Win32Console::readConsoleKey() {
  const HANDLE input = handleOf(input_);
  RawKeyMode mode(input);
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) return kEscape;
    // Key releases and other events, such as mouse or window size changes, share this queue and
    // are passed over, so one press yields one key.
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
    if (c == 0) continue;  // a key without a character
    if (c == L'\r' || c == L'\n') return kEnter;
    const int byte = unicodeToCp866(static_cast<char32_t>(c));
    if (byte >= 0) return byte;
  }
}

int Win32Console::readPipedKey() {
  for (;;) {
    int lead = std::getc(input_);
    if (lead == '\n' && lineEndPending_) lead = std::getc(input_);
    lineEndPending_ = false;
    if (lead == EOF) return kEscape;
    if (lead == '\r' || lead == '\n') {
      // After a CR, an LF that follows is swallowed by the next read, so CR LF counts as one
      // Enter; a lone LF is an Enter by itself.
      lineEndPending_ = lead == '\r';
      return kEnter;
    }
    if (lead < 0x80) return lead;
    std::string sequence(1, static_cast<char>(lead));
    // The lead byte tells how many bytes follow. For D0 AF one more is read, the pair decodes to
    // U+042F, and the key returned is its CP866 byte 0x9F.
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (extra == 0) continue;  // a stray continuation byte
    for (int k = 0; k < extra; ++k) {
      const int next = std::getc(input_);
      if (next == EOF) return kEscape;
      sequence += static_cast<char>(next);
      if ((next & 0xC0) != 0x80) break;
    }
    const std::u16string wide = utf8ToUtf16(sequence);
    // A four-byte character becomes a surrogate pair, two units, and is skipped here.
    if (wide.size() != 1) continue;  // malformed, or beyond CP866 anyway
    const int byte = unicodeToCp866(wide[0]);
    if (byte >= 0) return byte;
  }
}

}  // namespace netcalc
