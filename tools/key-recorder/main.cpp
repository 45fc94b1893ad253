// Records what a terminal emulator sends to the program running in it: puts the
// terminal into raw mode (no echo, no line editing, no signal or flow-control
// characters) and appends every byte it reads, as two hex digits, to a file. The
// file is created only once raw mode is on, so that a script pressing keys can wait
// for it. Ends when the terminal goes away.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

termios saved_mode;

void RestoreMode() { tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode); }

void RestoreAndExit(int) {
  RestoreMode();
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "--version")) {
    std::printf("usage: %s OUTPUT-FILE\nAppends every byte typed on this terminal, in hex, to OUTPUT-FILE.\n", argv[0]);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s OUTPUT-FILE\n", argv[0]);
    return 2;
  }
  if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) {
    std::perror("tcgetattr");
    return 1;
  }
  termios mode = saved_mode;
  signal(SIGTERM, RestoreAndExit);
  signal(SIGHUP, RestoreAndExit);
  cfmakeraw(&mode);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) {
    std::perror("tcsetattr");
    return 1;
  }
  const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (out < 0) {
    RestoreMode();
    std::perror(argv[1]);
    return 1;
  }
  static const char kDigits[] = "0123456789abcdef";
  unsigned char bytes[256];
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof(bytes));
    if (count <= 0) break;
    std::string hex;
    for (ssize_t i = 0; i < count; i++) {
      hex.push_back(kDigits[bytes[i] >> 4]);
      hex.push_back(kDigits[bytes[i] & 0x0F]);
    }
    if (write(out, hex.data(), hex.size()) != static_cast<ssize_t>(hex.size())) break;
  }
  close(out);
  RestoreMode();
  return 0;
}
