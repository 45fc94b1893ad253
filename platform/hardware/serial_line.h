// The serial line behind a UART and the terminal at its far end, as tests and the
// console tool drive it: the far end sends bytes at chosen virtual times, sees every
// byte the UART puts on the line with the time it left, and sets its modem lines.
// Wiring faults of the line live here too: the transmit line strapped back to the
// receive line, a loopback plug on the modem lines, and noise.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class Uart16550;

// One byte on the line and the virtual time (ns) at which its last bit was done.
struct LineByte {
  uint8_t value;
  uint64_t time_ns;
};

// The far end's modem outputs, seen by the UART as its modem inputs. A terminal
// program on a null-modem cable usually holds CTS, DSR and DCD on.
struct ModemLines {
  bool cts = true;
  bool dsr = true;
  bool ri = false;
  bool dcd = true;
};

class SerialLine {
 public:
  explicit SerialLine(Uart16550& uart) : uart_(uart) {}
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // The far end sends. Send: the bytes are in the receiver now (a burst, as if they
  // had all been in flight). SendAt: they land together at the given time. SendPaced:
  // back to back at the UART's current character time, the first one character time
  // from now or after the last paced byte still to come, as a terminal program sends
  // a pasted line.
  void Send(std::string_view bytes);
  void Send(std::span<const uint8_t> bytes);
  void SendAt(uint64_t time_ns, std::string_view bytes);
  void SendAt(uint64_t time_ns, std::span<const uint8_t> bytes);
  void SendPaced(std::string_view bytes);
  void SendPaced(std::span<const uint8_t> bytes);
  // SendFlowControlled: back to back at the character time as SendPaced, but a byte
  // leaves the far end only while the receiver has room for it (as on a line with
  // RTS/CTS flow control, or a BMC's serial-over-LAN, which hands the host a byte
  // only when its receiver can take one). While the receiver is full the bytes wait;
  // once firmware reads one, the next arrives a character time later. Nothing sent
  // this way is lost to an overrun, however long the firmware leaves the port unread.
  void SendFlowControlled(std::string_view bytes);
  void SendFlowControlled(std::span<const uint8_t> bytes);
  // A break: the far end holds the line at space for a character time from now (the
  // UART reports it in LSR and receives a zero character).
  void SendBreak();
  // Bytes the far end has sent that have not reached the receiver yet.
  size_t InFlight() const { return arrivals_.size() + held_.size(); }

  // What the far end has received so far (the UART is brought up to the current
  // time first, so bytes already off the line are all there).
  const std::vector<LineByte>& Received();
  std::vector<uint8_t> ReceivedBytes();
  std::string ReceivedText();
  void ClearReceived();
  // Called for each byte as it reaches the far end (the fd bridge uses this).
  void OnReceive(std::function<void(const LineByte&)> hook) { on_receive_ = std::move(hook); }

  void SetModemLines(const ModemLines& lines);
  void SetCts(bool on);
  void SetDsr(bool on);
  void SetRi(bool on);
  void SetDcd(bool on);
  const ModemLines& Lines() const { return lines_; }

  // Faults of the wiring outside the chip.
  // Every byte the UART sends also comes back into its own receiver (the far end
  // still sees it).
  void WireTxToRx(bool on);
  // A loopback plug on the modem lines: RTS drives CTS, DTR drives DSR and DCD; the
  // far end's own modem lines no longer reach the UART.
  void WireModemLinesBack(bool on);
  // Random garbage arriving every interval_ns from now on, from a seeded generator
  // so that a test repeats exactly. Given garbage is simply Send/SendAt.
  void StartNoise(uint64_t interval_ns, uint32_t seed);
  void StopNoise();

  // Nothing in flight, nothing received, the far end's modem lines at their defaults
  // and no wiring fault: the line as it was when the UART was built.
  void Idle();

 private:
  friend class Uart16550;
  static constexpr uint64_t kNever = UINT64_MAX;

  void Schedule(uint64_t time_ns, uint8_t value);
  void ChangeModemLines(const std::function<void(ModemLines&)>& change);
  // Interface to the UART: arrivals in time order, bytes leaving the transmitter and
  // the modem inputs (bits 7:4 of MSR) for the given modem control outputs.
  uint64_t NextArrivalNs() const;
  uint64_t NextArrivalAfter(uint64_t time_ns) const;
  uint8_t TakeArrival();
  // The flow-controlled bytes: when the next one is due (never while the receiver is
  // full), taking it, and the receiver's room coming back at a time.
  uint64_t NextHeldNs() const { return held_.empty() || held_blocked_ ? kNever : held_next_ns_; }
  uint8_t TakeHeld(uint64_t char_ns);
  void BlockHeld() { held_blocked_ = true; }
  void RoomAt(uint64_t time_ns, uint64_t char_ns);
  uint64_t NextBreakNs() const { return break_at_ns_; }
  void TakeBreak() { break_at_ns_ = kNever; }
  void Deliver(uint8_t value, uint64_t time_ns);
  uint8_t ModemInputs(uint8_t mcr) const;

  Uart16550& uart_;
  struct Arrival {
    uint64_t time_ns;
    uint8_t value;
  };
  // In time order, equal times in their sending order. Bytes are nearly always sent
  // after those already queued, so an insertion is nearly always an append.
  std::deque<Arrival> arrivals_;
  uint64_t paced_until_ns_ = 0;
  std::deque<uint8_t> held_;
  uint64_t held_next_ns_ = kNever;
  bool held_blocked_ = false;
  uint64_t break_at_ns_ = kNever;
  std::vector<LineByte> received_;
  std::function<void(const LineByte&)> on_receive_;
  ModemLines lines_;
  bool tx_wired_to_rx_ = false;
  bool modem_wired_back_ = false;
  uint64_t noise_interval_ns_ = 0;
  uint64_t next_noise_ns_ = kNever;
  std::mt19937 noise_;
};

// Connects the far end of a line to a host file descriptor (a pty or a pipe pair the
// console tool hands in): bytes the UART sends are written to the output fd, bytes
// readable on the input fd are sent to the UART at the line rate. Nothing blocks;
// output the fd cannot take yet is kept and written on a later Poll.
class FdBridge {
 public:
  FdBridge(SerialLine& line, int fd) : FdBridge(line, fd, fd) {}
  FdBridge(SerialLine& line, int input_fd, int output_fd);
  ~FdBridge();
  FdBridge(const FdBridge&) = delete;
  FdBridge& operator=(const FdBridge&) = delete;

  // Brings the line up to the current virtual time, flushes pending output and
  // hands over what the input fd holds now. Returns the number of bytes taken in.
  size_t Poll();
  // The input fd reached end of file or failed.
  bool InputClosed() const { return input_closed_; }
  size_t PendingOutput() const { return pending_.size(); }

 private:
  void Flush();

  SerialLine& line_;
  int input_fd_;
  int output_fd_;
  bool input_closed_ = false;
  std::vector<uint8_t> pending_;
};

}  // namespace host
