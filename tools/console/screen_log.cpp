/*
 * Appends to a text file the screen rows that differ from the text last seen at the same position,
 * which logged_ remembers between calls.
 */
#include "tools/console/screen_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace console {

ScreenLog::~ScreenLog() {
  if (file_ != nullptr) std::fclose(file_);
}

bool ScreenLog::Open(const std::string& path, std::string& error) {
  file_ = std::fopen(path.c_str(), "a");
  if (file_ == nullptr) {
    error = "cannot write the log " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void ScreenLog::Boot(unsigned number) {
  // Done even while logging is paused, so rows from before the boot do not hide equal ones after
  // it.
  logged_.clear();
  if (!Enabled()) return;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
  std::fprintf(file_, "--- serial-console: boot %u, %s ---\n", number, when);
  std::fflush(file_);
}

void ScreenLog::Settle(const std::vector<std::string>& rows) {
  if (!Enabled()) return;
  logged_.resize(rows.size());
  bool wrote = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == logged_[i]) continue;
    logged_[i] = rows[i];
    // A row gone blank is remembered but not written: "A", blank, "A" logs "A" twice.
    if (rows[i].empty()) continue;
    std::fprintf(file_, "%s\n", rows[i].c_str());
    wrote = true;
  }
  if (wrote) std::fflush(file_);
}

}  // namespace console
