#include "tools/console/bridge.h"

#include <unistd.h>

#include <cerrno>

#include "tools/console/session_end.h"

namespace console {

LineBridge::LineBridge(host::SerialLine& line, int input_fd, int output_fd, std::string* sent,
                       std::optional<uint8_t> exit_key)
    : line_(line), input_fd_(input_fd), output_fd_(output_fd), sent_(sent), exit_key_(exit_key) {
  line_.OnReceive([this](const host::LineByte& b) { Out(b.value); });
}

LineBridge::~LineBridge() { line_.OnReceive(nullptr); }

void LineBridge::Out(uint8_t byte) {
  pending_.push_back(byte);
  if (pending_.size() > kMaxPendingOutput) pending_.erase(pending_.begin(), pending_.end() - kMaxPendingOutput);
  Flush();
}

void LineBridge::Flush() {
  while (!pending_.empty()) {
    const ssize_t n = write(output_fd_, pending_.data(), pending_.size());
    if (n <= 0) return;  // a full pty or a closed one: kept for later, or dropped in time
    pending_.erase(pending_.begin(), pending_.begin() + n);
  }
}

void LineBridge::Pump() {
  Flush();
  char buffer[kReadSize];
  const ssize_t n = read(input_fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) throw SessionEnd{"the terminal closed", 0};
  std::string bytes(buffer, static_cast<size_t>(n));
  size_t exit_at = std::string::npos;
  if (exit_key_) exit_at = bytes.find(static_cast<char>(*exit_key_));
  const std::string to_line = bytes.substr(0, exit_at);
  if (!to_line.empty()) {
    line_.SendFlowControlled(to_line);
    if (sent_ != nullptr) *sent_ += to_line;
  }
  if (exit_at != std::string::npos) throw SessionEnd{};
}

}  // namespace console
