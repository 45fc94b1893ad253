/*
 * Opens a pseudo-terminal pair, and tells through inotify which of a list of paths have been
 * opened. The constructor stores master_ last, so after any failed open it stays -1 and error_
 * holds the reason. The watch is independent of the port and knows only paths.
 */
#include "tools/console/pty_port.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace console {

PtyPort::PtyPort() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    error_ = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return;
  }
  path_ = ptsname(master);
  // While this descriptor is open, a client closing the path is not the last close, so reads on
  // the master do not start failing with EIO.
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

PtyOpenWatch::PtyOpenWatch(const std::vector<std::string>& paths) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  // A failed watch still takes a slot, as -1, so an index in watches_ is also the index in paths.
  for (const std::string& path : paths) watches_.push_back(fd_ >= 0 ? inotify_add_watch(fd_, path.c_str(), IN_OPEN) : -1);
}

PtyOpenWatch::~PtyOpenWatch() {
  if (fd_ >= 0) close(fd_);
}

std::vector<size_t> PtyOpenWatch::TakeOpened() {
  std::vector<size_t> opened;
  alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      const auto it = std::find(watches_.begin(), watches_.end(), event->wd);
      const size_t index = static_cast<size_t>(it - watches_.begin());
      if (it != watches_.end() && std::find(opened.begin(), opened.end(), index) == opened.end()) {
        opened.push_back(index);
      }
      // Events vary in length: the header is followed by len bytes of name.
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
  return opened;
}

}  // namespace console
