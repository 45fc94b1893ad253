/*
 * Switches the user's terminal to raw mode and puts it back from the destructor, an atexit hook or
 * the crash handler, all through Restore. A signal handler gets no object, so the saved settings,
 * the descriptor and the flags are globals, one set per process. Stop signals restore nothing
 * themselves: they record their number and wake the session through a pipe.
 */
#include "tools/console/raw_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace console {

namespace {

// Leaves the alternate screen with the attributes reset and the cursor shown.
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char kEnterScreen[] = "\x1b[?1049h";

int g_fd = -1;
struct termios g_saved;
volatile sig_atomic_t g_raw = 0;
volatile sig_atomic_t g_stop_signal = 0;
int g_stop_pipe[2] = {-1, -1};

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void OnStopSignal(int signal) {
  // Stored before the pipe is written, so whoever wakes on the pipe already finds the number.
  g_stop_signal = signal;
  const char byte = 1;
  if (g_stop_pipe[1] >= 0) (void)!write(g_stop_pipe[1], &byte, 1);
}

void OnCrashSignal(int signal) {
  RawTerminal::Restore();
  constexpr char kMessage[] = "serial-console: the firmware side crashed; terminal restored\n";
  (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::signal(signal, SIG_DFL);
  // The signal is blocked while its handler runs, so this one stays pending and takes the default
  // action once the handler returns.
  raise(signal);
}

void RestoreAtExit() { RawTerminal::Restore(); }

}  // namespace

RawTerminal::RawTerminal(int fd) {
  if (!isatty(fd) || tcgetattr(fd, &g_saved) != 0) return;
  g_fd = fd;
  struct termios raw = g_saved;
  cfmakeraw(&raw);
  if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) return;
  (void)!write(fd, kEnterScreen, sizeof kEnterScreen - 1);
  g_raw = 1;
  active_ = true;
  static bool registered = false;
  // exit() does not unwind local objects, so the destructor alone would miss that way out.
  if (!registered) std::atexit(RestoreAtExit);
  registered = true;
}

RawTerminal::~RawTerminal() { Restore(); }

void RawTerminal::Restore() {
  if (!g_raw) return;
  // Cleared first, so that a nested or later call returns at the check above.
  g_raw = 0;
  (void)!write(g_fd, kLeaveScreen, sizeof kLeaveScreen - 1);
  tcsetattr(g_fd, TCSAFLUSH, &g_saved);
}

void InstallSignalHandlers() {
  // A second call keeps the existing pipe. On failure both ends are -1, and OnStopSignal then
  // skips its write.
  if (g_stop_pipe[0] < 0 && pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_stop_pipe[0] = g_stop_pipe[1] = -1;
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  for (int s : kStopSignals) sigaction(s, &stop, nullptr);
  struct sigaction crash {};
  crash.sa_handler = OnCrashSignal;
  sigemptyset(&crash.sa_mask);
  for (int s : kCrashSignals) sigaction(s, &crash, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int StopSignalFd() { return g_stop_pipe[0]; }
int StopSignal() { return g_stop_signal; }

bool TerminalSize(int fd, unsigned* columns, unsigned* rows) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

}  // namespace console
