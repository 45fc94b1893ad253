// The user's terminal while the console runs on it: raw mode (every byte straight to
// the line, nothing echoed, no signals from keys) and the alternate screen, so that
// on leaving the terminal shows what it showed before. It is put back on every way
// out: return, exit, a signal that ends the process and a crash of the firmware side.
#pragma once

namespace console {

class RawTerminal {
 public:
  // Nothing happens when fd is not a terminal.
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool Active() const { return active_; }
  // Puts the terminal back; safe in a signal handler and more than once.
  static void Restore();
  // Raw mode and the alternate screen again, after the process was continued.
  static void Reenter();

 private:
  bool active_ = false;
};

// Installs the handlers: SIGTERM, SIGHUP, SIGINT and SIGQUIT end the session in
// order (see StopSignal); SIGTSTP puts the terminal back and stops; SIGWINCH and
// SIGCONT are noted (TerminalEventFd); SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT put the
// terminal back and then end the process as the signal would.
void InstallSignalHandlers();
// A file descriptor that becomes readable when a stop signal came.
int StopSignalFd();
// The stop signal that came, or 0.
int StopSignal();

// Stops the process as Ctrl-Z in a shell would; the terminal is put back first,
// and taken again (see TakeTerminalEvents) when the shell continues it.
void Suspend();
// A file descriptor that becomes readable when the terminal was resized (SIGWINCH)
// or the process continued after a stop (SIGCONT); TakeTerminalEvents says whether
// it continued (either way the caller sizes and repaints the screen again).
int TerminalEventFd();
struct TerminalEvents {
  bool continued = false;
};
TerminalEvents TakeTerminalEvents();

// The size of the terminal on fd; false when it is not a terminal.
bool TerminalSize(int fd, unsigned* columns, unsigned* rows);

}  // namespace console
