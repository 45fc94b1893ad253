// A register-level model of a 16550-class UART on the virtual clock. It can be mapped
// at an I/O-port range, a memory range or behind a PCI BAR; each register access first
// brings the chip up to the clock's current time, so the transmitter drains and the
// receiver fills at the programmed rate without anything running in between.
//
// Kinds: a 16450 (no FIFO), a 16550 whose FIFO reports itself but does not work
// (IIR bits 7:6 read 10, the chip keeps one byte each way) and a 16550A with working
// 16-byte FIFOs (IIR bits 7:6 read 11 while enabled).
//
// In loopback (MCR bit 4) the chip is cut from the line both ways: what it sends
// comes back into its own receiver, what the far end sends meanwhile is lost, and
// its modem outputs drive its modem inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/hardware/byte_fifo.h"
#include "platform/hardware/device_bus.h"
#include "platform/hardware/serial_line.h"
#include "platform/virtual_clock.h"
#include "platform/wake_source.h"

namespace host {

enum class UartKind { Uart16450, Uart16550, Uart16550A };

// Register offsets and the bits the model gives meaning to.
namespace uart {
inline constexpr uint64_t kRbrThr = 0;  // DLL with DLAB set
inline constexpr uint64_t kIer = 1;     // DLM with DLAB set
inline constexpr uint64_t kIirFcr = 2;
inline constexpr uint64_t kLcr = 3;
inline constexpr uint64_t kMcr = 4;
inline constexpr uint64_t kLsr = 5;
inline constexpr uint64_t kMsr = 6;
inline constexpr uint64_t kScr = 7;
inline constexpr uint64_t kRegisterCount = 8;

inline constexpr uint8_t kLcrDlab = 0x80;
inline constexpr uint8_t kMcrDtr = 0x01;
inline constexpr uint8_t kMcrRts = 0x02;
inline constexpr uint8_t kMcrOut1 = 0x04;
inline constexpr uint8_t kMcrOut2 = 0x08;
inline constexpr uint8_t kMcrLoopback = 0x10;
inline constexpr uint8_t kLsrDataReady = 0x01;
inline constexpr uint8_t kLsrOverrun = 0x02;
inline constexpr uint8_t kLsrBreak = 0x10;
inline constexpr uint8_t kLsrThre = 0x20;
inline constexpr uint8_t kLsrTemt = 0x40;
inline constexpr uint8_t kMsrDcts = 0x01;
inline constexpr uint8_t kMsrDdsr = 0x02;
inline constexpr uint8_t kMsrTeri = 0x04;
inline constexpr uint8_t kMsrDdcd = 0x08;
inline constexpr uint8_t kMsrCts = 0x10;
inline constexpr uint8_t kMsrDsr = 0x20;
inline constexpr uint8_t kMsrRi = 0x40;
inline constexpr uint8_t kMsrDcd = 0x80;
inline constexpr uint8_t kFcrEnable = 0x01;
inline constexpr uint8_t kFcrClearRx = 0x02;
inline constexpr uint8_t kFcrClearTx = 0x04;
}  // namespace uart

class Uart16550 final : public BusDevice, public WakeSource {
 public:
  static constexpr uint32_t kClockHz = 1843200;
  static constexpr size_t kFifoSize = 16;

  explicit Uart16550(const VirtualClock& clock, UartKind kind = UartKind::Uart16550A);
  Uart16550(const Uart16550&) = delete;
  Uart16550& operator=(const Uart16550&) = delete;

  uint8_t Read(uint64_t offset) override;
  void Write(uint64_t offset, uint8_t value) override;

  // The line and its far end.
  SerialLine& Line() { return line_; }

  // What the firmware has programmed, for tests (no side effects on the chip).
  UartKind Kind() const { return kind_; }
  uint16_t Divisor() const { return static_cast<uint16_t>(dlm_ << 8 | dll_); }
  // 1843200 / (16 x divisor), truncated; a divisor of 0 counts as 65536.
  uint32_t BaudRate() const;
  uint8_t Lcr() const { return lcr_; }
  uint8_t Mcr() const { return mcr_; }
  uint8_t Ier() const { return ier_; }
  uint8_t Scr() const { return scr_; }
  // FCR is write-only on the chip: the last value written, and whether it left the
  // FIFOs enabled.
  uint8_t LastFcr() const { return last_fcr_; }
  bool FifoEnabled() const { return fifo_enabled_; }
  // How many bytes the receiver (and the transmitter) hold now: 16 with a working
  // FIFO enabled, else 1.
  size_t FifoDepth() const;
  bool Loopback() const { return (mcr_ & uart::kMcrLoopback) != 0; }
  // Time of one character: start bit, data bits, parity bit, stop bits (1, 1.5 or 2),
  // or the ceiling below when that is shorter.
  uint64_t CharTimeNs() const { return char_time_ns_; }
  // Both count as of the clock's current time.
  size_t ReceiverCount() {
    Sync();
    return rx_.size();
  }
  // Bytes not yet off the line: holding register or FIFO plus the shift register.
  size_t TransmitterPending() {
    Sync();
    return tx_.size() + (tsr_busy_ ? 1 : 0);
  }

  // Every register write the firmware made, in order, for tests that check what was
  // programmed or that nothing was written.
  struct RegisterWrite {
    uint8_t offset;
    uint8_t value;
    bool dlab;
    uint64_t time_ns;
  };
  const std::vector<RegisterWrite>& Writes() const { return writes_; }
  // How many times the firmware has read the register at an offset (0 to 7, DLAB
  // ignored), for tests and benchmarks that count the polling.
  uint64_t Reads(uint64_t offset) const { return reads_[offset % uart::kRegisterCount]; }

  // Back to the state the chip had when built: registers at their power-on values,
  // FIFOs empty, the register-write log and the read counts cleared, the line idle with nothing in flight.
  // The chip's kind and input clock stay. For harnesses that reuse one machine for
  // many scenarios.
  void PowerOn();

  // The clock that drives the baud generator, kClockHz unless set. A faster clock
  // runs the line faster for the same divisor (as a UART fed 14.7456 MHz runs eight
  // times the rate firmware programmed for 1.8432 MHz).
  void SetInputClockHz(uint32_t hz) {
    Sync();
    input_clock_hz_ = hz;
    UpdateCharTime();
  }
  uint32_t InputClockHz() const { return input_clock_hz_; }

  // A line that carries a character in at most this long, whatever rate and frame
  // are programmed (0, the default: no ceiling). For harnesses where the line's
  // timing is not what is under test: set below the driver's polling step, the
  // transmitter has drained by the driver's next look, at 50 baud as at 115200.
  // What the registers read back (divisor, BaudRate) stays as programmed.
  void SetCharTimeCeilingNs(uint64_t ns) {
    Sync();
    char_time_ceiling_ns_ = ns;
    UpdateCharTime();
  }

  // Fault: the transmitter never empties. THRE and TEMT read 0 and nothing leaves the
  // shift register until the fault is lifted; then the character in it starts over.
  void SetTransmitterStuck(bool stuck);

  // Brings the chip up to the clock's current time.
  void Sync() { Advance(clock_.NowNs()); }

  // The next time after now at which a byte lands in the receiver or leaves the
  // transmitter, so that a firmware wait on input is woken by the byte that arrives.
  std::optional<uint64_t> NextWakeNs() const override;

 private:
  friend class SerialLine;
  static constexpr uint64_t kNever = UINT64_MAX;

  // Works out the character time again after the frame, divisor or clock changed.
  void UpdateCharTime();
  void Advance(uint64_t until_ns);
  void FinishCharacter(uint64_t time_ns);
  void StartShifter(uint64_t time_ns);
  void Receive(uint8_t value, uint64_t time_ns);
  // A flow-controlled byte due at time_ns: received if there is room, else it waits.
  void ReceiveHeld(uint64_t time_ns);
  bool ReceiverHasRoom() const { return !Loopback() && rx_.size() < FifoDepth(); }
  // The receiver may have room again: a waiting flow-controlled byte sets off.
  void RoomChanged() {
    if (ReceiverHasRoom()) line_.RoomAt(now_ns_, CharTimeNs());
  }
  void WriteThr(uint8_t value);
  void WriteFcr(uint8_t value);
  void WriteIer(uint8_t value);
  uint8_t ReadRbr();
  uint8_t ReadIir();
  uint8_t ReadLsr();
  uint8_t ReadMsr();
  uint8_t InterruptId();
  bool WorkingFifo() const;
  void UpdateModemInputs();

  const VirtualClock& clock_;
  const UartKind kind_;
  SerialLine line_;
  uint64_t now_ns_ = 0;
  uint32_t input_clock_hz_ = kClockHz;
  uint64_t char_time_ceiling_ns_ = 0;
  uint64_t char_time_ns_ = 0;  // as of the registers above

  uint8_t dll_;
  uint8_t dlm_ = 0;
  uint8_t ier_ = 0;
  uint8_t lcr_ = 0;
  uint8_t mcr_ = 0;
  uint8_t scr_ = 0;
  uint8_t last_fcr_ = 0;
  bool fifo_enabled_ = false;
  uint8_t rx_trigger_ = 1;

  ByteFifo<kFifoSize> rx_;
  uint8_t last_rx_ = 0;
  uint64_t last_rx_activity_ns_ = 0;
  uint8_t line_errors_ = 0;  // overrun, break; cleared by reading LSR

  ByteFifo<kFifoSize> tx_;  // holding register, or the transmit FIFO
  bool tsr_busy_ = false;
  uint8_t tsr_ = 0;
  uint64_t tsr_done_ns_ = 0;
  bool tx_stuck_ = false;
  bool thre_pending_ = false;  // THR-empty interrupt waiting to be identified

  uint8_t modem_inputs_ = 0;  // MSR bits 7:4
  uint8_t modem_deltas_ = 0;  // MSR bits 3:0, cleared by reading MSR

  std::vector<RegisterWrite> writes_;
  uint64_t reads_[uart::kRegisterCount] = {};
};

}  // namespace host
