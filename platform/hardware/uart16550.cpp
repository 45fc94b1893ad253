#include "platform/hardware/uart16550.h"

#include <algorithm>
#include <array>

namespace host {

using namespace uart;

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;
// The divisor latch is undefined after reset; the model starts it at 9600 baud so
// that a chip nobody programmed still runs at a plausible rate.
constexpr uint8_t kPowerOnDivisor = 12;
// A divisor of 0 lets the 16-bit baud counter run its full length.
constexpr uint64_t kZeroDivisor = 65536;
// Bits that read back as 0 whatever is written.
constexpr uint8_t kIerWritable = 0x0F;
constexpr uint8_t kMcrWritable = 0x1F;

constexpr uint8_t kIerRxData = 0x01;
constexpr uint8_t kIerThre = 0x02;
constexpr uint8_t kIerLineStatus = 0x04;
constexpr uint8_t kIerModemStatus = 0x08;

// Interrupt identification codes (IIR bits 3:0).
constexpr uint8_t kIirNone = 0x01;
constexpr uint8_t kIirLineStatus = 0x06;
constexpr uint8_t kIirRxData = 0x04;
constexpr uint8_t kIirRxTimeout = 0x0C;
constexpr uint8_t kIirThre = 0x02;
constexpr uint8_t kIirModemStatus = 0x00;
// IIR bits 7:6 while the FIFOs are enabled.
constexpr uint8_t kIirFifoUnusable = 0x80;
constexpr uint8_t kIirFifoWorking = 0xC0;
// A receive FIFO below its trigger level reports a timeout after four idle characters.
constexpr uint64_t kRxTimeoutChars = 4;
// Receive trigger levels selected by FCR bits 7:6.
constexpr std::array<uint8_t, 4> kRxTriggerLevels = {1, 4, 8, 14};

constexpr uint8_t kLcrWordLength = 0x03;
constexpr uint8_t kLcrExtraStop = 0x04;
constexpr uint8_t kLcrParity = 0x08;
constexpr unsigned kMinDataBits = 5;

// In loopback the modem outputs drive the modem inputs inside the chip.
struct LoopWire {
  uint8_t output;  // MCR bit
  uint8_t input;   // MSR bit
};
constexpr std::array<LoopWire, 4> kLoopbackWiring = {{
    {kMcrDtr, kMsrDsr},
    {kMcrRts, kMsrCts},
    {kMcrOut1, kMsrRi},
    {kMcrOut2, kMsrDcd},
}};

// MSR delta bit per input; RI reports only its trailing edge (on to off).
struct DeltaBit {
  uint8_t input;
  uint8_t delta;
  bool trailing_edge_only;
};
constexpr std::array<DeltaBit, 4> kModemDeltas = {{
    {kMsrCts, kMsrDcts, false},
    {kMsrDsr, kMsrDdsr, false},
    {kMsrRi, kMsrTeri, true},
    {kMsrDcd, kMsrDdcd, false},
}};

}  // namespace

Uart16550::Uart16550(const VirtualClock& clock, UartKind kind)
    : clock_(clock), kind_(kind), line_(*this), now_ns_(clock.NowNs()), dll_(kPowerOnDivisor) {
  last_rx_activity_ns_ = now_ns_;
  modem_inputs_ = line_.ModemInputs(mcr_);
  UpdateCharTime();
}

void Uart16550::PowerOn() {
  now_ns_ = clock_.NowNs();
  dll_ = kPowerOnDivisor;
  dlm_ = ier_ = lcr_ = mcr_ = scr_ = last_fcr_ = 0;
  fifo_enabled_ = false;
  rx_trigger_ = 1;
  rx_.clear();
  last_rx_ = 0;
  last_rx_activity_ns_ = now_ns_;
  line_errors_ = 0;
  tx_.clear();
  tsr_busy_ = false;
  tsr_ = 0;
  tsr_done_ns_ = 0;
  tx_stuck_ = false;
  thre_pending_ = false;
  modem_deltas_ = 0;
  writes_.clear();
  std::fill(std::begin(reads_), std::end(reads_), 0);
  line_.Idle();
  modem_inputs_ = line_.ModemInputs(mcr_);
  UpdateCharTime();
}

uint32_t Uart16550::BaudRate() const {
  const uint64_t divisor = Divisor() ? Divisor() : kZeroDivisor;
  return static_cast<uint32_t>(input_clock_hz_ / 16 / divisor);
}

void Uart16550::UpdateCharTime() {
  // Counted in half bits so that 1.5 stop bits stay exact.
  const unsigned data_bits = kMinDataBits + (lcr_ & kLcrWordLength);
  const unsigned parity_bits = (lcr_ & kLcrParity) ? 1 : 0;
  unsigned stop_half_bits = 2;
  if (lcr_ & kLcrExtraStop) stop_half_bits = data_bits == kMinDataBits ? 3 : 4;
  const uint64_t half_bits = 2 * (1 + data_bits + parity_bits) + stop_half_bits;
  const uint64_t divisor = Divisor() ? Divisor() : kZeroDivisor;
  // One bit lasts 16 x divisor clock periods.
  const uint64_t ns = half_bits * 8 * divisor * kNsPerSecond / input_clock_hz_;
  char_time_ns_ = char_time_ceiling_ns_ != 0 ? std::min(ns, char_time_ceiling_ns_) : ns;
}

bool Uart16550::WorkingFifo() const { return kind_ == UartKind::Uart16550A && fifo_enabled_; }

size_t Uart16550::FifoDepth() const { return WorkingFifo() ? kFifoSize : 1; }

void Uart16550::Advance(uint64_t until_ns) {
  for (;;) {
    const uint64_t tx_ns = (tsr_busy_ && !tx_stuck_) ? tsr_done_ns_ : kNever;
    const uint64_t rx_ns = line_.NextArrivalNs();
    const uint64_t held_ns = line_.NextHeldNs();
    const uint64_t break_ns = line_.NextBreakNs();
    const uint64_t next = std::min({tx_ns, rx_ns, held_ns, break_ns});
    if (next == kNever || next > until_ns) break;
    if (tx_ns == next) {
      FinishCharacter(tx_ns);
      continue;
    }
    if (break_ns == next) {
      // A break is received as a zero character with the break bit in LSR.
      line_.TakeBreak();
      if (!Loopback()) {
        Receive(0, std::max(break_ns, now_ns_));
        line_errors_ |= kLsrBreak;
      }
      continue;
    }
    if (held_ns == next) {
      ReceiveHeld(held_ns);
      continue;
    }
    const uint8_t value = line_.TakeArrival();
    // In loopback the receiver's input is cut from the line: what arrives from the
    // far end meanwhile is lost.
    if (!Loopback()) Receive(value, std::max(rx_ns, now_ns_));
  }
  now_ns_ = std::max(now_ns_, until_ns);
}

void Uart16550::FinishCharacter(uint64_t time_ns) {
  tsr_busy_ = false;
  // In loopback the transmitter's output is cut from the line and fed to the
  // receiver; the line stays idle.
  if (Loopback()) {
    Receive(tsr_, time_ns);
  } else {
    line_.Deliver(tsr_, time_ns);
  }
  StartShifter(time_ns);
}

void Uart16550::StartShifter(uint64_t time_ns) {
  if (tsr_busy_ || tx_.empty() || tx_stuck_) return;
  tsr_ = tx_.front();
  tx_.pop_front();
  tsr_busy_ = true;
  tsr_done_ns_ = time_ns + CharTimeNs();
  if (tx_.empty()) thre_pending_ = true;
}

void Uart16550::Receive(uint8_t value, uint64_t time_ns) {
  last_rx_activity_ns_ = time_ns;
  if (rx_.size() < FifoDepth()) {
    rx_.push_back(value);
    return;
  }
  line_errors_ |= kLsrOverrun;
  // Without a FIFO the new character overwrites the one not yet read; a full FIFO
  // keeps its contents and the new character is lost.
  if (!WorkingFifo()) rx_.back() = value;
}

void Uart16550::ReceiveHeld(uint64_t time_ns) {
  if (!ReceiverHasRoom()) {
    line_.BlockHeld();
    return;
  }
  Receive(line_.TakeHeld(CharTimeNs()), std::max(time_ns, now_ns_));
}

uint8_t Uart16550::Read(uint64_t offset) {
  Sync();
  reads_[offset % kRegisterCount]++;
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (offset % kRegisterCount) {
    case kRbrThr: return dlab ? dll_ : ReadRbr();
    case kIer: return dlab ? dlm_ : ier_;
    case kIirFcr: return ReadIir();
    case kLcr: return lcr_;
    case kMcr: return mcr_;
    case kLsr: return ReadLsr();
    case kMsr: return ReadMsr();
    default: return scr_;
  }
}

void Uart16550::Write(uint64_t offset, uint8_t value) {
  Sync();
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  const uint8_t reg = static_cast<uint8_t>(offset % kRegisterCount);
  writes_.push_back({reg, value, dlab, now_ns_});
  switch (reg) {
    case kRbrThr:
      if (dlab) {
        dll_ = value;
        UpdateCharTime();
      } else {
        WriteThr(value);
      }
      break;
    case kIer:
      if (dlab) {
        dlm_ = value;
        UpdateCharTime();
      } else {
        WriteIer(value);
      }
      break;
    case kIirFcr: WriteFcr(value); break;
    case kLcr:
      lcr_ = value;
      UpdateCharTime();
      break;
    case kMcr:
      mcr_ = value & kMcrWritable;
      UpdateModemInputs();
      RoomChanged();
      break;
    case kScr: scr_ = value; break;
    default: break;  // LSR and MSR are read-only
  }
}

void Uart16550::WriteThr(uint8_t value) {
  thre_pending_ = false;
  if (tx_.size() < FifoDepth()) {
    tx_.push_back(value);
  } else if (!WorkingFifo()) {
    tx_.back() = value;  // the holding register is overwritten; a full FIFO drops it
  }
  StartShifter(now_ns_);
}

void Uart16550::WriteIer(uint8_t value) {
  const bool thre_enabled_now = (value & kIerThre) && !(ier_ & kIerThre);
  ier_ = value & kIerWritable;
  if (thre_enabled_now && tx_.empty()) thre_pending_ = true;
}

void Uart16550::WriteFcr(uint8_t value) {
  last_fcr_ = value;
  if (kind_ == UartKind::Uart16450) return;  // no FIFO control register
  const bool enable = (value & kFcrEnable) != 0;
  // Switching between FIFO and single-byte mode empties both directions.
  if (enable != fifo_enabled_) {
    rx_.clear();
    tx_.clear();
    fifo_enabled_ = enable;
    RoomChanged();
  }
  // The other bits are taken only while the FIFO enable bit is written as 1.
  if (!enable) return;
  if (value & kFcrClearRx) rx_.clear();
  if (value & kFcrClearTx) tx_.clear();
  rx_trigger_ = kRxTriggerLevels[value >> 6];
  RoomChanged();
}

uint8_t Uart16550::ReadRbr() {
  if (rx_.empty()) return last_rx_;
  last_rx_ = rx_.front();
  rx_.pop_front();
  last_rx_activity_ns_ = now_ns_;
  RoomChanged();
  return last_rx_;
}

uint8_t Uart16550::InterruptId() {
  if ((ier_ & kIerLineStatus) && line_errors_) return kIirLineStatus;
  if ((ier_ & kIerRxData) && !rx_.empty()) {
    if (!fifo_enabled_ || rx_.size() >= rx_trigger_) return kIirRxData;
    if (now_ns_ - last_rx_activity_ns_ >= kRxTimeoutChars * CharTimeNs()) return kIirRxTimeout;
  }
  if ((ier_ & kIerThre) && thre_pending_) {
    thre_pending_ = false;  // identifying the THR-empty interrupt acknowledges it
    return kIirThre;
  }
  if ((ier_ & kIerModemStatus) && modem_deltas_) return kIirModemStatus;
  return kIirNone;
}

uint8_t Uart16550::ReadIir() {
  uint8_t fifo_bits = 0;
  if (fifo_enabled_) fifo_bits = kind_ == UartKind::Uart16550A ? kIirFifoWorking : kIirFifoUnusable;
  return fifo_bits | InterruptId();
}

uint8_t Uart16550::ReadLsr() {
  uint8_t lsr = line_errors_;
  if (!rx_.empty()) lsr |= kLsrDataReady;
  if (!tx_stuck_ && tx_.empty()) {
    lsr |= kLsrThre;
    if (!tsr_busy_) lsr |= kLsrTemt;
  }
  line_errors_ = 0;
  return lsr;
}

uint8_t Uart16550::ReadMsr() {
  const uint8_t msr = modem_inputs_ | modem_deltas_;
  modem_deltas_ = 0;
  return msr;
}

void Uart16550::UpdateModemInputs() {
  uint8_t inputs = 0;
  if (Loopback()) {
    for (const LoopWire& wire : kLoopbackWiring) {
      if (mcr_ & wire.output) inputs |= wire.input;
    }
  } else {
    inputs = line_.ModemInputs(mcr_);
  }
  const uint8_t changed = inputs ^ modem_inputs_;
  for (const DeltaBit& bit : kModemDeltas) {
    if (!(changed & bit.input)) continue;
    if (bit.trailing_edge_only && (inputs & bit.input)) continue;
    modem_deltas_ |= bit.delta;
  }
  modem_inputs_ = inputs;
}

std::optional<uint64_t> Uart16550::NextWakeNs() const {
  const uint64_t now = clock_.NowNs();
  uint64_t next = line_.NextArrivalAfter(now);
  if (const uint64_t held = line_.NextHeldNs(); held > now) next = std::min(next, held);
  if (const uint64_t brk = line_.NextBreakNs(); brk > now) next = std::min(next, brk);
  if (tsr_busy_ && !tx_stuck_ && tsr_done_ns_ > now) next = std::min(next, tsr_done_ns_);
  if (next == kNever) return std::nullopt;
  return next;
}

void Uart16550::SetTransmitterStuck(bool stuck) {
  Sync();
  if (stuck == tx_stuck_) return;
  tx_stuck_ = stuck;
  if (stuck) return;
  if (tsr_busy_) {
    tsr_done_ns_ = now_ns_ + CharTimeNs();
  } else {
    StartShifter(now_ns_);
  }
}

}  // namespace host
