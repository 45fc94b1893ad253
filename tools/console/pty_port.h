// A pseudo-terminal for the far end of a COM port: a terminal program (picocom,
// minicom, screen, tio) opens its path as if it were the serial device. The tool
// keeps the other side open itself, so that the pty lives on while programs come and
// go, and sets it raw so that nothing is echoed back onto the line.
#pragma once

#include <string>
#include <vector>

namespace console {

class PtyPort {
 public:
  PtyPort();
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  bool Ok() const { return master_ >= 0; }
  // Why it could not be opened, when not Ok.
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }
  int MasterFd() const { return master_; }

 private:
  int master_ = -1;
  int held_open_ = -1;
  std::string path_;
  std::string error_;
};

// Terminal programs opening the ports' pty paths, seen through inotify, so that a
// client attaching gets the screen repainted.
class PtyOpenWatch {
 public:
  explicit PtyOpenWatch(const std::vector<std::string>& paths);
  ~PtyOpenWatch();
  PtyOpenWatch(const PtyOpenWatch&) = delete;
  PtyOpenWatch& operator=(const PtyOpenWatch&) = delete;

  // Readable when a path was opened; -1 when the watch could not be set up.
  int Fd() const { return fd_; }
  // The indexes of the paths opened since the last call.
  std::vector<size_t> TakeOpened();

 private:
  int fd_ = -1;
  std::vector<int> watches_;
};

}  // namespace console
