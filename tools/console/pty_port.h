// A pseudo-terminal for the far end of a COM port: a terminal program (picocom,
// minicom, screen, tio) opens its path as if it were the serial device. The tool
// keeps the other side open itself, so that the pty lives on while programs come and
// go, and sets it raw so that nothing is echoed back onto the line.
#pragma once

#include <string>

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

}  // namespace console
