/*
 * Opens a pseudo-terminal, sets its program side raw and closes both descriptors on destruction.
 * master_ is assigned last, so an early return leaves Ok() false with the reason in error_.
 */
#include "tools/console/pty_port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace console {

PtyPort::PtyPort() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    // The text is built before close, which may overwrite errno.
    error_ = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return;
  }
  path_ = ptsname(master);
  held_open_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (held_open_ < 0) {
    error_ = "cannot open " + path_ + ": " + std::strerror(errno);
    close(master);
    return;
  }
  struct termios raw {};
  tcgetattr(held_open_, &raw);
  cfmakeraw(&raw);
  tcsetattr(held_open_, TCSANOW, &raw);
  master_ = master;
}

PtyPort::~PtyPort() {
  if (held_open_ >= 0) close(held_open_);
  if (master_ >= 0) close(master_);
}

}  // namespace console
