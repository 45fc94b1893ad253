// The far end of a COM port's line on a file descriptor pair: every byte the UART
// sends goes out as it leaves the UART; what the input holds is sent on the line at
// the line rate, flow-controlled (a byte waits while the UART's receiver is full, so
// a paste is never lost to an overrun while the firmware draws), and noted for the
// key tester. The user's exit key is taken out of
// the input and ends the session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hardware/serial_line.h"

namespace console {

class LineBridge {
 public:
  // Output the far end cannot take yet is kept up to this much; older bytes go.
  static constexpr size_t kMaxPendingOutput = 1 << 16;
  // What one Pump takes from the input at most.
  static constexpr size_t kReadSize = 256;

  // sent: where the bytes given to the line are appended (the key tester takes them).
  LineBridge(host::SerialLine& line, int input_fd, int output_fd, std::string* sent,
             std::optional<uint8_t> exit_key);
  ~LineBridge();
  LineBridge(const LineBridge&) = delete;
  LineBridge& operator=(const LineBridge&) = delete;

  int InputFd() const { return input_fd_; }
  // Takes what the input holds now. Throws SessionEnd on the exit key or when the
  // input has closed.
  void Pump();
  // Output the far end could not take yet; Flush tries again.
  bool HasPendingOutput() const { return !pending_.empty(); }
  void Flush();
  // Brings the UART up to the current virtual time, so that the bytes it has sent
  // by now go out, though the firmware is busy with another port.
  void Deliver() { line_.Received(); }

 private:
  void Out(uint8_t byte);

  host::SerialLine& line_;
  int input_fd_;
  int output_fd_;
  std::string* sent_;
  std::optional<uint8_t> exit_key_;
  std::vector<uint8_t> pending_;
};

}  // namespace console
