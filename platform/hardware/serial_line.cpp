/*
 * Models a serial line in virtual time and bridges its far end to host file descriptors. Bytes for
 * the UART wait in arrivals_, sorted by time, or in held_, where only the front byte has a due
 * time. Bytes leaving the UART pass through Deliver, which records them, calls the hook and may
 * queue an echo. Most methods that change or read line state call uart_.Sync() first, so whatever
 * is due by now happens under the old state.
 */
#include "platform/hardware/serial_line.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/hardware/uart16550.h"

namespace host {

namespace {

// For searching the arrivals by time: whether a time lies before an arrival.
constexpr auto kBeforeArrival = [](uint64_t time_ns, const auto& arrival) {
  return time_ns < arrival.time_ns;
};

std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Keeps arrivals_ sorted, which the binary searches and the reads of its front rely on. A byte
// goes behind those of equal time: with 10, 20, 20, 30 queued, another 20 lands just before the
// 30.
void SerialLine::Schedule(uint64_t time_ns, uint8_t value) {
  if (arrivals_.empty() || arrivals_.back().time_ns <= time_ns) {
    arrivals_.push_back({time_ns, value});
    return;
  }
  const auto after =
      std::upper_bound(arrivals_.begin(), arrivals_.end(), time_ns, kBeforeArrival);
  arrivals_.insert(after, {time_ns, value});
}

void SerialLine::Send(std::string_view bytes) { Send(AsBytes(bytes)); }

void SerialLine::Send(std::span<const uint8_t> bytes) { SendAt(uart_.clock_.NowNs(), bytes); }

void SerialLine::SendAt(uint64_t time_ns, std::string_view bytes) { SendAt(time_ns, AsBytes(bytes)); }

void SerialLine::SendAt(uint64_t time_ns, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) Schedule(time_ns, b);
}

void SerialLine::SendPaced(std::string_view bytes) { SendPaced(AsBytes(bytes)); }

// Starting from the later of now and the last paced byte keeps successive calls from overlapping.
// With a character time of 100, three bytes sent at 1000 arrive at 1100, 1200 and 1300; a fourth
// sent at 1150 arrives at 1400.
void SerialLine::SendPaced(std::span<const uint8_t> bytes) {
  uint64_t t = std::max(uart_.clock_.NowNs(), paced_until_ns_);
  const uint64_t char_ns = uart_.CharTimeNs();
  for (uint8_t b : bytes) {
    t += char_ns;
    Schedule(t, b);
  }
  paced_until_ns_ = t;
}

void SerialLine::SendFlowControlled(std::string_view bytes) { SendFlowControlled(AsBytes(bytes)); }

void SerialLine::SendFlowControlled(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  uart_.Sync();
  // Only an empty queue starts a new schedule; bytes joining a waiting queue keep its due time and
  // blocked state.
  if (held_.empty()) {
    held_next_ns_ = uart_.clock_.NowNs() + uart_.CharTimeNs();
    held_blocked_ = false;
  }
  held_.insert(held_.end(), bytes.begin(), bytes.end());
}

void SerialLine::SendBreak() {
  uart_.Sync();
  break_at_ns_ = uart_.clock_.NowNs() + uart_.CharTimeNs();
}

uint8_t SerialLine::TakeHeld(uint64_t char_ns) {
  const uint8_t value = held_.front();
  held_.pop_front();
  // Counted from the previous due time, not from now, so the spacing does not drift.
  held_next_ns_ = held_.empty() ? kNever : held_next_ns_ + char_ns;
  return value;
}

// The far end sees the receiver ready again and starts the next byte.
void SerialLine::RoomAt(uint64_t time_ns, uint64_t char_ns) {
  if (!held_blocked_) return;
  held_blocked_ = false;
  // A waiting byte needs a full character time after room appears, but keeps a later due time: due
  // at 500, room at 900 and a character time of 100 give 1000.
  held_next_ns_ = std::max(held_next_ns_, time_ns + char_ns);
}

const std::vector<LineByte>& SerialLine::Received() {
  uart_.Sync();
  return received_;
}

std::vector<uint8_t> SerialLine::ReceivedBytes() {
  std::vector<uint8_t> bytes;
  for (const LineByte& b : Received()) bytes.push_back(b.value);
  return bytes;
}

std::string SerialLine::ReceivedText() {
  std::string text;
  for (const LineByte& b : Received()) text.push_back(static_cast<char>(b.value));
  return text;
}

void SerialLine::ClearReceived() {
  // Bytes already off the line must be recorded before the clear, or they would turn up after it.
  uart_.Sync();
  received_.clear();
}

void SerialLine::ChangeModemLines(const std::function<void(ModemLines&)>& change) {
  // Time up to now runs with the old lines; the UART then recomputes its inputs from the new ones.
  uart_.Sync();
  change(lines_);
  uart_.UpdateModemInputs();
}

void SerialLine::SetModemLines(const ModemLines& lines) {
  ChangeModemLines([&](ModemLines& l) { l = lines; });
}
void SerialLine::SetCts(bool on) {
  ChangeModemLines([on](ModemLines& l) { l.cts = on; });
}
void SerialLine::SetDsr(bool on) {
  ChangeModemLines([on](ModemLines& l) { l.dsr = on; });
}
void SerialLine::SetRi(bool on) {
  ChangeModemLines([on](ModemLines& l) { l.ri = on; });
}
void SerialLine::SetDcd(bool on) {
  ChangeModemLines([on](ModemLines& l) { l.dcd = on; });
}

void SerialLine::WireTxToRx(bool on) {
  uart_.Sync();
  tx_wired_to_rx_ = on;
}

void SerialLine::WireModemLinesBack(bool on) {
  uart_.Sync();
  modem_wired_back_ = on;
  uart_.UpdateModemInputs();
}

void SerialLine::StartNoise(uint64_t interval_ns, uint32_t seed) {
  uart_.Sync();
  noise_.seed(seed);
  // At least 1, since NextArrivalAfter divides by it.
  noise_interval_ns_ = std::max<uint64_t>(interval_ns, 1);
  next_noise_ns_ = uart_.clock_.NowNs() + noise_interval_ns_;
}

void SerialLine::Idle() {
  arrivals_.clear();
  paced_until_ns_ = 0;
  held_.clear();
  held_next_ns_ = kNever;
  held_blocked_ = false;
  break_at_ns_ = kNever;
  received_.clear();
  lines_ = ModemLines{};
  tx_wired_to_rx_ = false;
  modem_wired_back_ = false;
  noise_interval_ns_ = 0;
  next_noise_ns_ = kNever;
}

void SerialLine::StopNoise() {
  uart_.Sync();
  next_noise_ns_ = kNever;
}

uint64_t SerialLine::NextArrivalNs() const {
  const uint64_t queued = arrivals_.empty() ? kNever : arrivals_.front().time_ns;
  return std::min(queued, next_noise_ns_);
}

uint64_t SerialLine::NextArrivalAfter(uint64_t time_ns) const {
  const auto queued_it =
      std::upper_bound(arrivals_.begin(), arrivals_.end(), time_ns, kBeforeArrival);
  const uint64_t queued = queued_it == arrivals_.end() ? kNever : queued_it->time_ns;
  uint64_t noise = next_noise_ns_;
  if (noise != kNever && noise <= time_ns) {
    // Finds the first noise byte strictly after time_ns without changing any state: next noise
    // 100, interval 50 and time 200 give 100 + (100 / 50 + 1) * 50 = 250.
    noise += ((time_ns - noise) / noise_interval_ns_ + 1) * noise_interval_ns_;
  }
  return std::min(queued, noise);
}

// Needs a pending arrival, the one NextArrivalNs reports. At equal times the queued byte goes
// first and the noise byte stays due.
uint8_t SerialLine::TakeArrival() {
  if (arrivals_.empty() || next_noise_ns_ < arrivals_.front().time_ns) {
    next_noise_ns_ += noise_interval_ns_;
    return static_cast<uint8_t>(noise_());
  }
  const uint8_t value = arrivals_.front().value;
  arrivals_.pop_front();
  return value;
}

void SerialLine::Deliver(uint8_t value, uint64_t time_ns) {
  const LineByte byte{value, time_ns};
  received_.push_back(byte);
  if (on_receive_) on_receive_(byte);
  if (tx_wired_to_rx_) Schedule(time_ns, value);
}

uint8_t SerialLine::ModemInputs(uint8_t mcr) const {
  uint8_t inputs = 0;
  // With the plug fitted, lines_ is ignored and RI stays off.
  if (modem_wired_back_) {
    if (mcr & uart::kMcrRts) inputs |= uart::kMsrCts;
    if (mcr & uart::kMcrDtr) inputs |= uart::kMsrDsr | uart::kMsrDcd;
    return inputs;
  }
  if (lines_.cts) inputs |= uart::kMsrCts;
  if (lines_.dsr) inputs |= uart::kMsrDsr;
  if (lines_.ri) inputs |= uart::kMsrRi;
  if (lines_.dcd) inputs |= uart::kMsrDcd;
  return inputs;
}

FdBridge::FdBridge(SerialLine& line, int input_fd, int output_fd)
    : line_(line), input_fd_(input_fd), output_fd_(output_fd) {
  // The hook captures this, so the destructor has to remove it, and the line must outlive the
  // bridge.
  line_.OnReceive([this](const LineByte& b) {
    pending_.push_back(b.value);
    Flush();
  });
}

FdBridge::~FdBridge() { line_.OnReceive(nullptr); }

void FdBridge::Flush() {
  while (!pending_.empty()) {
    pollfd pfd{output_fd_, POLLOUT, 0};
    if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLOUT)) return;
    const ssize_t n = write(output_fd_, pending_.data(), pending_.size());
    if (n <= 0) return;
    pending_.erase(pending_.begin(), pending_.begin() + n);
  }
}

size_t FdBridge::Poll() {
  line_.Received();  // brings the UART up to now, which hands its output to Flush
  Flush();
  size_t taken = 0;
  std::array<uint8_t, 256> buffer;
  while (!input_closed_) {
    pollfd pfd{input_fd_, POLLIN, 0};
    const int ready = poll(&pfd, 1, 0);
    // Hang-up and error also lead to read, which hands over remaining data before it reports the
    // end.
    if (ready <= 0 || !(pfd.revents & (POLLIN | POLLHUP | POLLERR))) break;
    const ssize_t n = read(input_fd_, buffer.data(), buffer.size());
    // No data just now or an interrupted call does not end the input; a later Poll tries again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    if (n <= 0) {
      input_closed_ = true;
      break;
    }
    line_.SendPaced(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
    taken += static_cast<size_t>(n);
  }
  return taken;
}

}  // namespace host
