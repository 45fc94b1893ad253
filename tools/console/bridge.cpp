/*
 * Carries bytes between a serial line and a pair of file descriptors. Received bytes arrive by
 * callback in Out, go through the filter if there is one, and join pending_ by way of Show, which
 * tries to write at once. In the other direction, Pump reads the input, lets the filter change it
 * and sends the result on the line.
 */
#include "tools/console/bridge.h"

#include <unistd.h>

#include <cerrno>

#include "tools/console/session_end.h"

namespace console {

LineBridge::LineBridge(host::SerialLine& line, int input_fd, int output_fd, std::string* sent,
                       BridgeFilter* filter)
    : line_(line), input_fd_(input_fd), output_fd_(output_fd), sent_(sent), filter_(filter) {
  // The callback holds this, so the destructor has to unregister it before the object goes.
  line_.OnReceive([this](const host::LineByte& b) { Out(b.value); });
}

LineBridge::~LineBridge() { line_.OnReceive(nullptr); }

void LineBridge::Out(uint8_t byte) {
  if (filter_ == nullptr) {
    Show(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    return;
  }
  screen_.clear();
  filter_->Shown(byte, screen_);
  Show(screen_);
}

void LineBridge::Show(std::string_view bytes) {
  if (bytes.empty()) return;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  // Drops from the front, so the newest 65,536 bytes stay: three bytes added to a full buffer push
  // out the oldest three.
  if (pending_.size() > kMaxPendingOutput) pending_.erase(pending_.begin(), pending_.end() - kMaxPendingOutput);
  Flush();
}

void LineBridge::Idle() {
  if (filter_ == nullptr) return;
  screen_.clear();
  filter_->Idle(screen_);
  Show(screen_);
}

void LineBridge::Flush() {
  while (!pending_.empty()) {
    const ssize_t n = write(output_fd_, pending_.data(), pending_.size());
    if (n <= 0) return;  // a full pty or a closed one: kept for later, or dropped in time
    // A write may take only part of the data; the rest stays in order for the next round.
    pending_.erase(pending_.begin(), pending_.begin() + n);
  }
}

void LineBridge::Pump() {
  Flush();
  char buffer[kReadSize];
  const ssize_t n = read(input_fd_, buffer, sizeof buffer);
  // Nothing to read yet, or a read interrupted by a signal, is no end of the session; a result of
  // 0 is end of file and ends it below.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) throw SessionEnd{"the terminal closed", 0};
  std::string to_line(buffer, static_cast<size_t>(n));
  if (filter_ != nullptr) {
    // A string of its own, because Out and Idle clear screen_ whenever they run with a filter.
    std::string screen;
    to_line = filter_->Typed(to_line, screen);
    Show(screen);
  }
  if (!to_line.empty()) {
    line_.SendFlowControlled(to_line);
    if (sent_ != nullptr) *sent_ += to_line;
  }
}

}  // namespace console
