#include "bench/console_rate.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kCtrlR = 0x12;
// The tool prints each port's pseudo-terminal within this long of starting.
constexpr int kStartMs = 20000;
// A repaint's bytes come back to back at the line rate: a pause this long ends it.
constexpr int kRepaintPauseMs = 20;
// Output that pauses this long is over.
constexpr int kQuietMs = 1000;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The tool, started with its ports on pseudo-terminals and its output on a pipe.
class Tool {
 public:
  Tool(const std::string& tool, const std::vector<std::string>& args) {
    char dir_template[] = "/tmp/console-rate-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) return;
    dir_ = dir_template;
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      close(out[0]);
      std::vector<std::string> all = {tool, "--pty", "--nvram", dir_ + "/nvram"};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& arg : all) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(tool.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    output_ = out[0];
  }
  ~Tool() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
    if (!dir_.empty()) {
      unlink((dir_ + "/nvram").c_str());
      rmdir(dir_.c_str());
    }
  }
  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;

  // The path the tool printed for COM1, empty when it printed none in time.
  std::string Com1() {
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartMs);
    while (pid_ > 0 && Clock::now() < deadline) {
      pollfd fd{output_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) return "";
      text.append(buffer, static_cast<size_t>(n));
      const size_t at = text.find("COM1: ");
      const size_t end = at == std::string::npos ? at : text.find('\n', at);
      if (end != std::string::npos) return text.substr(at + 6, end - at - 6);
    }
    return "";
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int output_ = -1;
};

// Reads until the output has paused for pause_ms; the bytes and the time from the
// first to the last.
ConsoleRate ReadUntilPause(int fd, int pause_ms) {
  ConsoleRate got;
  Clock::time_point first;
  Clock::time_point last;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, pause_ms) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    last = Clock::now();
    // The time runs from the first read, so its bytes are not counted in the rate.
    if (got.bytes == 0) {
      first = last;
    } else {
      got.timed_bytes += static_cast<size_t>(n);
    }
    got.bytes += static_cast<size_t>(n);
  }
  if (got.bytes != 0) got.seconds = SecondsBetween(first, last);
  return got;
}

}  // namespace

bool MeasureConsoleRate(const std::string& tool, const std::vector<std::string>& args, size_t repaints,
                        ConsoleRate* out) {
  Tool running(tool, args);
  const std::string com1 = running.Com1();
  if (com1.empty()) return false;
  const int fd = open(com1.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return false;
  termios mode{};
  tcgetattr(fd, &mode);
  cfmakeraw(&mode);
  tcsetattr(fd, TCSANOW, &mode);
  ReadUntilPause(fd, kQuietMs);  // whatever the boot drew
  *out = {};
  for (size_t i = 0; i < repaints; ++i) {
    if (write(fd, &kCtrlR, 1) != 1) break;
    // The stream up to its first pause; what follows a pause is counted apart.
    const ConsoleRate repaint = ReadUntilPause(fd, kRepaintPauseMs);
    out->bytes += repaint.bytes;
    out->timed_bytes += repaint.timed_bytes;
    out->seconds += repaint.seconds;
    out->late_bytes += ReadUntilPause(fd, kQuietMs).bytes;
  }
  close(fd);
  return out->bytes != 0 && out->seconds > 0;
}

}  // namespace bench
