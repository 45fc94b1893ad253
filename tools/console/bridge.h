// The far end of a COM port's line on a file descriptor pair: every byte the UART
// sends goes out as it leaves the UART; what the input holds is sent on the line at
// the line rate, flow-controlled (a byte waits while the UART's receiver is full, so
// a paste is never lost to an overrun while the firmware draws), and noted for the
// key tester. A filter, when given, stands between the line and the far end in
// both directions (the user's terminal side: escape menu, status line, recording).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hardware/serial_line.h"

namespace console {

// What stands between the line and the far end's terminal.
class BridgeFilter {
 public:
  virtual ~BridgeFilter() = default;
  // A byte the UART sent: appends what the terminal is to be sent for it.
  virtual void Shown(uint8_t byte, std::string& screen) = 0;
  // Bytes typed at the terminal: returns what goes on the line, and appends what
  // the terminal itself is to be sent. May throw SessionEnd.
  virtual std::string Typed(std::string_view bytes, std::string& screen) = 0;
  // The firmware waits with nothing to do: appends what the terminal is to be sent.
  virtual void Idle(std::string& screen) = 0;
};

class LineBridge {
 public:
  // Output the far end cannot take yet is kept up to this much; older bytes go.
  static constexpr size_t kMaxPendingOutput = 1 << 16;
  // What one Pump takes from the input at most.
  static constexpr size_t kReadSize = 256;

  // sent: where the bytes given to the line are appended (the key tester takes them).
  LineBridge(host::SerialLine& line, int input_fd, int output_fd, std::string* sent,
             BridgeFilter* filter = nullptr);
  ~LineBridge();
  LineBridge(const LineBridge&) = delete;
  LineBridge& operator=(const LineBridge&) = delete;

  int InputFd() const { return input_fd_; }
  // Takes what the input holds now. Throws SessionEnd when the input has closed
  // (or when the filter ends the session).
  void Pump();
  // The firmware waits: the filter may have something to show.
  void Idle();
  // Output the far end could not take yet; Flush tries again.
  bool HasPendingOutput() const { return !pending_.empty(); }
  void Flush();
  // Brings the UART up to the current virtual time, so that the bytes it has sent
  // by now go out, though the firmware is busy with another port.
  void Deliver() { line_.Received(); }

 private:
  void Out(uint8_t byte);
  void Show(std::string_view bytes);

  host::SerialLine& line_;
  int input_fd_;
  int output_fd_;
  std::string* sent_;
  BridgeFilter* filter_;
  std::vector<uint8_t> pending_;
  std::string screen_;  // scratch for the filter's output
};

}  // namespace console
