// The session log: the text the firmware showed, as a terminal showed it, without
// control sequences. Each time the firmware has drawn and waits again, the rows of
// the screen whose text changed since the last entry are appended, in row order.
// Every boot of the machine starts with a header line and the time. The file is
// appended to, across boots and sessions.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace console {

class ScreenLog {
 public:
  ScreenLog() = default;
  ~ScreenLog();
  ScreenLog(const ScreenLog&) = delete;
  ScreenLog& operator=(const ScreenLog&) = delete;

  // False with the system's reason in error when the file cannot be appended to.
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  // Logging can be paused and resumed; it is on once opened.
  bool Enabled() const { return file_ != nullptr && enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }

  // "--- serial-console: boot 2, 2027-01-03 12:00:05 UTC ---"; the next screen is
  // logged whole.
  void Boot(unsigned number);
  // The screen as it is now.
  void Settle(const std::vector<std::string>& rows);

 private:
  std::FILE* file_ = nullptr;
  bool enabled_ = true;
  std::vector<std::string> logged_;
};

}  // namespace console
