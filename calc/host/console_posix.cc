#include "calc/host/console_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "calc/host/dos_text.h"

namespace netcalc {
namespace {

constexpr int kEscape = 27;
constexpr int kEnter = 13;
// How long the rest of an escape sequence may take to arrive after its ESC, in ms.
constexpr int kEscapeSequenceWait = 30;

// The terminal mode to restore when a signal ends the program during a key read, and the
// actions of the ending signals before the read. Set only while RawKeyMode is alive.
termios savedMode;
volatile std::sig_atomic_t savedModeFd = -1;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kEndingSignalCount = 4;
struct sigaction previousActions[kEndingSignalCount];

// Restores the terminal, then lets the signal's previous action (the run's own clean end,
// or the default one) take it: the signal raised here is delivered when this returns.
extern "C" void restoreTerminalAndDie(int signal) {
  if (savedModeFd >= 0) tcsetattr(savedModeFd, TCSANOW, &savedMode);
  for (int k = 0; k < kEndingSignalCount; ++k) {
    if (kEndingSignals[k] == signal) sigaction(signal, &previousActions[k], nullptr);
  }
  std::raise(signal);
}

// Non-canonical, no-echo input on a terminal for the length of one key read; Enter arrives
// as CR. The previous mode and signal actions come back when it goes out of scope.
class RawKeyMode {
 public:
  explicit RawKeyMode(int fd) : fd_(fd) {
    if (tcgetattr(fd, &savedMode) != 0) return;
    active_ = true;
    savedModeFd = fd;
    struct sigaction action {};
    action.sa_handler = restoreTerminalAndDie;
    sigemptyset(&action.sa_mask);
    for (int k = 0; k < kEndingSignalCount; ++k) {
      sigaction(kEndingSignals[k], &action, &previousActions[k]);
    }
    termios raw = savedMode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_iflag &= static_cast<tcflag_t>(~ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
  }
  ~RawKeyMode() {
    if (!active_) return;
    tcsetattr(fd_, TCSANOW, &savedMode);
    savedModeFd = -1;
    for (int k = 0; k < kEndingSignalCount; ++k) {
      sigaction(kEndingSignals[k], &previousActions[k], nullptr);
    }
  }
  RawKeyMode(const RawKeyMode&) = delete;
  RawKeyMode& operator=(const RawKeyMode&) = delete;

 private:
  int fd_;
  bool active_ = false;
};

bool waitForInput(int fd, int milliseconds) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, milliseconds) > 0 && (entry.revents & POLLIN) != 0;
}

}  // namespace

PosixConsole::PosixConsole(std::FILE* input, std::FILE* fallback, const char* terminalPath)
    : input_(input), fallback_(fallback) {
  terminal_ = open(terminalPath, O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

PosixConsole::~PosixConsole() {
  if (terminal_ >= 0) close(terminal_);
}

bool PosixConsole::errorsOnTerminal() { return isatty(STDERR_FILENO) == 1; }

void PosixConsole::write(std::string_view utf8) {
  if (terminal_ < 0) {
    std::fwrite(utf8.data(), 1, utf8.size(), fallback_);
    std::fflush(fallback_);
    return;
  }
  while (!utf8.empty()) {
    ssize_t n = ::write(terminal_, utf8.data(), utf8.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal went away; nothing else can show the text
    utf8.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PosixConsole::readLine(std::string& line) {
  line.clear();
  int c = std::getc(input_);
  if (c == '\n' && lineEndPending_) c = std::getc(input_);  // the LF of a CR LF key
  lineEndPending_ = false;
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line += static_cast<char>(c);
    c = std::getc(input_);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// One byte of input, or EOF. On a terminal the byte is read from the descriptor itself:
// in canonical mode a line read never leaves bytes behind in the stream's buffer.
int PosixConsole::nextCharacter(bool fromTerminal) {
  if (!fromTerminal) return std::getc(input_);
  unsigned char byte;
  for (;;) {
    ssize_t n = read(fileno(input_), &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return EOF;
  }
}

void PosixConsole::skipEscapeSequence() {
  const int fd = fileno(input_);
  unsigned char byte;
  while (waitForInput(fd, kEscapeSequenceWait) && read(fd, &byte, 1) == 1) {
  }
}

int PosixConsole::readKey() {
  const bool fromTerminal = isatty(fileno(input_)) == 1;
  RawKeyMode mode(fromTerminal ? fileno(input_) : -1);
  for (;;) {
    int lead = nextCharacter(fromTerminal);
    if (lead == '\n' && lineEndPending_) lead = nextCharacter(fromTerminal);
    lineEndPending_ = false;
    if (lead == EOF) return kEscape;
    if (lead == kEscape && fromTerminal && waitForInput(fileno(input_), kEscapeSequenceWait)) {
      skipEscapeSequence();
      continue;
    }
    if (lead == '\r') {
      // Enter. Piped, the LF of a CR LF belongs to it and is passed over.
      lineEndPending_ = !fromTerminal;
      return kEnter;
    }
    if (lead == '\n') {
      // Enter on a terminal; piped, an LF is a character that no page key has.
      if (fromTerminal) return kEnter;
      continue;
    }
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // A byte that cannot begin a UTF-8 character is taken as the CP866 byte it is.
    if (extra == 0) return lead;
    char32_t c = static_cast<char32_t>(lead & (0x3F >> extra));
    bool valid = true;
    for (int k = 0; k < extra; ++k) {
      int next = nextCharacter(fromTerminal);
      if (next == EOF) return kEscape;
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | static_cast<char32_t>(next & 0x3F);
    }
    if (!valid) continue;
    int byte = unicodeToCp866(c);
    if (byte >= 0) return byte;
  }
}

}  // namespace netcalc
