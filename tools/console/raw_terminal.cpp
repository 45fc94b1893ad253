/*
 * Takes the terminal into raw mode and the alternate screen, gives it back, and turns signals into
 * bytes on pipes that a poll loop can wait for. The state lives in globals because a signal
 * handler gets no object to work on. g_raw tells whether the terminal is taken at the moment:
 * Restore and Reenter test it first, so a repeated call does nothing. SIGCONT only leaves a flag
 * and a byte; taking the terminal back is left to whoever reads them and calls Reenter.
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
struct termios g_raw_settings;
int g_event_pipe[2] = {-1, -1};
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_raw = 0;
volatile sig_atomic_t g_stop_signal = 0;
int g_stop_pipe[2] = {-1, -1};

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void OnStopSignal(int signal) {
  // Stored before the byte is written, so whoever the pipe wakes finds the signal number already
  // set.
  g_stop_signal = signal;
  const char byte = 1;
  if (g_stop_pipe[1] >= 0) (void)!write(g_stop_pipe[1], &byte, 1);
}

void OnCrashSignal(int signal) {
  RawTerminal::Restore();
  constexpr char kMessage[] = "serial-console: the firmware side crashed; terminal restored\n";
  (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::signal(signal, SIG_DFL);
  // The signal is blocked while its own handler runs, so this one stays pending and ends the
  // process, by the default action, as the handler returns.
  raise(signal);
}

void RestoreAtExit() { RawTerminal::Restore(); }

void WakeEvents() {
  const char byte = 1;
  if (g_event_pipe[1] >= 0) (void)!write(g_event_pipe[1], &byte, 1);
}

void OnResize(int) { WakeEvents(); }

void OnContinue(int) {
  g_continued = 1;
  WakeEvents();
}

void InstallSuspendHandler();

// Ctrl-Z from the escape menu or SIGTSTP from outside: the terminal is put back
// before the process stops, as a shell expects of the jobs it suspends.
void OnSuspend(int) {
  RawTerminal::Restore();
  signal(SIGTSTP, SIG_DFL);
  // SIGTSTP is blocked inside its own handler. Without the unblock, the raise below would stay
  // pending until this handler was installed again, and would run it once more instead of stopping
  // the process.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);
  // Continued: SIGCONT has asked the session to take the terminal back.
  InstallSuspendHandler();
}

void InstallSuspendHandler() {
  struct sigaction suspend {};
  suspend.sa_handler = OnSuspend;
  sigemptyset(&suspend.sa_mask);
  sigaction(SIGTSTP, &suspend, nullptr);
}

}  // namespace

RawTerminal::RawTerminal(int fd) {
  // When this returns early for a descriptor that is no terminal, g_fd is not set and g_raw stays
  // 0, so neither Restore nor Reenter touches it.
  if (!isatty(fd) || tcgetattr(fd, &g_saved) != 0) return;
  g_fd = fd;
  struct termios raw = g_saved;
  cfmakeraw(&raw);
  g_raw_settings = raw;
  if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) return;
  (void)!write(fd, kEnterScreen, sizeof kEnterScreen - 1);
  g_raw = 1;
  active_ = true;
  // exit() does not destroy local objects, so the destructor alone would miss that way out. One
  // registration serves every later RawTerminal.
  static bool registered = false;
  if (!registered) std::atexit(RestoreAtExit);
  registered = true;
}

RawTerminal::~RawTerminal() { Restore(); }

void RawTerminal::Restore() {
  if (!g_raw) return;
  // Cleared before the writes, so a handler that interrupts this call and calls Restore itself
  // returns at once.
  g_raw = 0;
  (void)!write(g_fd, kLeaveScreen, sizeof kLeaveScreen - 1);
  tcsetattr(g_fd, TCSAFLUSH, &g_saved);
}

void RawTerminal::Reenter() {
  if (g_raw || g_fd < 0) return;
  if (tcsetattr(g_fd, TCSAFLUSH, &g_raw_settings) != 0) return;
  (void)!write(g_fd, kEnterScreen, sizeof kEnterScreen - 1);
  g_raw = 1;
}

void Suspend() { raise(SIGTSTP); }

int TerminalEventFd() { return g_event_pipe[0]; }

TerminalEvents TakeTerminalEvents() {
  char drain[64];
  // The pipe is emptied before the flag is read: a signal that comes after the drain leaves a new
  // byte, and so another wake-up.
  while (g_event_pipe[0] >= 0 && read(g_event_pipe[0], drain, sizeof drain) > 0) {
  }
  TerminalEvents events{g_continued != 0};
  g_continued = 0;
  return events;
}

void InstallSignalHandlers() {
  // On failure both ends are -1, which the handlers test before they write. The pipe does not
  // block, so a full one cannot hang a handler.
  if (g_event_pipe[0] < 0 && pipe2(g_event_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_event_pipe[0] = g_event_pipe[1] = -1;
  struct sigaction event {};
  sigemptyset(&event.sa_mask);
  event.sa_flags = SA_RESTART;
  event.sa_handler = OnResize;
  sigaction(SIGWINCH, &event, nullptr);
  event.sa_handler = OnContinue;
  sigaction(SIGCONT, &event, nullptr);
  InstallSuspendHandler();
  if (g_stop_pipe[0] < 0 && pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_stop_pipe[0] = g_stop_pipe[1] = -1;
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  for (int s : kStopSignals) sigaction(s, &stop, nullptr);
  struct sigaction crash {};
  crash.sa_handler = OnCrashSignal;
  sigemptyset(&crash.sa_mask);
  for (int s : kCrashSignals) sigaction(s, &crash, nullptr);
  // Writing to a pipe with no reader then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
}

int StopSignalFd() { return g_stop_pipe[0]; }
int StopSignal() { return g_stop_signal; }

bool TerminalSize(int fd, unsigned* columns, unsigned* rows) {
  struct winsize size {};
  // A pty whose size was never set reports 0 columns; that counts as no size, and the outputs stay
  // untouched.
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

}  // namespace console
