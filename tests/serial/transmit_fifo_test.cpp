// Write hands the transmitter as much as it holds each time it is empty: up to the
// FIFO's depth on a 16550A with its FIFO enabled, one byte on a 16450, a 16550 with
// the unusable FIFO or a 16550A with the FIFO off. The far end and the caller see the
// same either way. (The UART model drops a byte written into a full FIFO, so every
// test that compares what arrived with what was written also shows that no burst
// overfilled it.)
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/serial/serial_port_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

std::string Pattern(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('!' + i % 90);
  return text;
}

// Something the far end or the hardware does at a chosen virtual time, in the
// middle of a Write: a timer notification runs it.
class Happening {
 public:
  Happening(EFI_BOOT_SERVICES* bs, uint64_t after_us, std::function<void()> action)
      : bs_(bs), action_(std::move(action)) {
    EXPECT_EQ(bs_->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Run, this, &event_), EFI_SUCCESS);
    EXPECT_EQ(bs_->SetTimer(event_, TimerRelative, after_us * 10), EFI_SUCCESS);
  }
  ~Happening() { bs_->CloseEvent(event_); }
  Happening(const Happening&) = delete;
  Happening& operator=(const Happening&) = delete;

 private:
  static VOID EFIAPI Run(EFI_EVENT, VOID* context) { static_cast<Happening*>(context)->action_(); }
  EFI_BOOT_SERVICES* bs_;
  std::function<void()> action_;
  EFI_EVENT event_ = nullptr;
};

class TransmitFifoTest : public SerialPortTest {
 protected:
  // One port of the kind, with the receive depth that turns a working FIFO on (16)
  // or off (1).
  EFI_SERIAL_IO_PROTOCOL* BindPort(host::UartKind kind, UINT32 receive_depth) {
    BuildMachine({Com1(kind)});
    EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
    if (io != nullptr) {
      EXPECT_EQ(io->SetAttributes(io, 0, receive_depth, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);
    }
    return io;
  }
  size_t ThrWritesSince(size_t first) {
    size_t count = 0;
    const auto& writes = Uart(0).Writes();
    for (size_t i = first; i < writes.size(); ++i) count += writes[i].offset == 0 && !writes[i].dlab;
    return count;
  }
};

struct PortCase {
  const char* name;
  host::UartKind kind;
  UINT32 receive_depth;
  size_t burst;  // bytes the transmitter takes when empty
};

const PortCase kPorts[] = {
    {.name = "Uart16450", .kind = host::UartKind::Uart16450, .receive_depth = 16, .burst = 1},
    {.name = "Uart16550WithUnusableFifo", .kind = host::UartKind::Uart16550, .receive_depth = 16, .burst = 1},
    {.name = "Uart16550AWithFifoOff", .kind = host::UartKind::Uart16550A, .receive_depth = 1, .burst = 1},
    {.name = "Uart16550AWithFifoOn", .kind = host::UartKind::Uart16550A, .receive_depth = 16, .burst = 16},
};

class EveryUartKind : public TransmitFifoTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(EveryUartKind, SendsTheBytesBackToBackAndEndsWithTheTransmitterFull) {
  const PortCase& port = GetParam();
  EFI_SERIAL_IO_PROTOCOL* io = BindPort(port.kind, port.receive_depth);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(Record(io)->FifoDepth, Uart(0).FifoDepth()) << "the driver's idea of the FIFO is the chip's";
  const std::string text = Pattern(200);
  const size_t writes = Uart(0).Writes().size();

  Transfer out = Write(io, text);
  EXPECT_EQ(out.status, EFI_SUCCESS);
  EXPECT_EQ(out.size, text.size());
  EXPECT_EQ(ThrWritesSince(writes), text.size());
  // The short burst goes first, so the write ends with the holding register or the
  // whole FIFO full behind the shift register.
  EXPECT_EQ(Uart(0).TransmitterPending(), port.burst + 1);

  EXPECT_EQ(Sent(0), text);
  const auto& line = Line(0).Received();
  for (size_t i = 1; i < line.size(); ++i) {
    ASSERT_EQ(line[i].time_ns - line[i - 1].time_ns, Uart(0).CharTimeNs()) << "the line idled before byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, EveryUartKind, ::testing::ValuesIn(kPorts), RowName());

using TransmitFifoTestForms = BothForms<TransmitFifoTest>;
INSTANTIATE_BOTH_FORMS(TransmitFifoTestForms);

TEST_P(TransmitFifoTestForms, TheRecordedDepthFollowsEveryFifoControlWrite) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort(host::UartKind::Uart16550A, 1);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(Record(io)->FifoDepth, 1u);
  ASSERT_EQ(io->Reset(io), EFI_SUCCESS);  // turns the FIFO on whatever the receive depth
  EXPECT_EQ(Record(io)->FifoDepth, 16u);
  EXPECT_EQ(Uart(0).FifoDepth(), 16u);
  ASSERT_EQ(io->SetAttributes(io, 0, 8, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);
  EXPECT_EQ(Record(io)->FifoDepth, 16u);
  ASSERT_EQ(io->SetAttributes(io, 0, 1, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);
  EXPECT_EQ(Record(io)->FifoDepth, 1u);
  EXPECT_EQ(Uart(0).FifoDepth(), 1u);
}

TEST_P(TransmitFifoTestForms, NoBurstStartsWhileCtsIsOff) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort(host::UartKind::Uart16550A, 16);
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetControl(io, EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE), EFI_SUCCESS);
  uint64_t dropped_ns = 0;
  uint64_t raised_ns = 0;
  // The far end holds CTS off from 2 ms to 7 ms into the write.
  Happening drop(bs(), 2000, [&] {
    dropped_ns = platform().NowNs();
    Line(0).SetCts(false);
  });
  Happening raise(bs(), 7000, [&] {
    raised_ns = platform().NowNs();
    Line(0).SetCts(true);
  });
  const std::string text = Pattern(300);
  const size_t first = Uart(0).Writes().size();

  Transfer out = Write(io, text);
  EXPECT_EQ(out.status, EFI_SUCCESS);
  EXPECT_EQ(out.size, text.size());
  ASSERT_NE(dropped_ns, 0u);
  ASSERT_NE(raised_ns, 0u);
  const auto& writes = Uart(0).Writes();
  size_t after_raise = 0;
  for (size_t i = first; i < writes.size(); ++i) {
    if (writes[i].offset != 0 || writes[i].dlab) continue;
    EXPECT_FALSE(writes[i].time_ns > dropped_ns && writes[i].time_ns < raised_ns)
        << "a byte went to the transmitter with CTS off, at " << writes[i].time_ns;
    after_raise += writes[i].time_ns >= raised_ns;
  }
  EXPECT_GT(after_raise, 0u);
  EXPECT_EQ(Sent(0), text);
}

TEST_P(TransmitFifoTestForms, CtsThatNeverReturnsEndsTheWriteWithTheBytesSentCounted) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort(host::UartKind::Uart16550A, 16);
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetControl(io, EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE), EFI_SUCCESS);
  Happening drop(bs(), 2000, [&] { Line(0).SetCts(false); });
  const std::string text = Pattern(300);

  Transfer out = Write(io, text);
  EXPECT_EQ(out.status, EFI_DEVICE_ERROR);
  EXPECT_GT(out.size, 0u);
  EXPECT_LT(out.size, text.size());
  EXPECT_TRUE(Record(io)->CtsLost);
  EXPECT_EQ(Sent(0), text.substr(0, out.size)) << "the count is what left";
}

TEST_P(TransmitFifoTestForms, ATransmitterThatDiesMidWriteReportsWhatItWasGiven) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort(host::UartKind::Uart16550A, 16);
  ASSERT_NE(io, nullptr);
  Happening die(bs(), 2000, [&] { Uart(0).SetTransmitterStuck(true); });
  const std::string text = Pattern(300);

  const uint64_t before = NowUs();
  Transfer out = Write(io, text);
  EXPECT_EQ(out.status, EFI_TIMEOUT);
  EXPECT_GT(out.size, 0u);
  EXPECT_LT(out.size, text.size());
  EXPECT_EQ(Record(io)->TxTimeouts, 1u);
  EXPECT_LE(NowUs() - before, 2000u + 100000u + 1000u) << "one wait budget after the last burst";
  // The bytes that write handed over have had their wait: the next write that finds
  // the transmitter still stuck waits one budget, no more.
  const uint64_t again = NowUs();
  Transfer none = Write(io, text);
  EXPECT_EQ(none.status, EFI_TIMEOUT);
  EXPECT_EQ(none.size, 0u);
  EXPECT_EQ(NowUs() - again, 100000u);

  Uart(0).SetTransmitterStuck(false);
  EXPECT_EQ(Sent(0), text.substr(0, out.size)) << "every byte counted as sent leaves once it recovers";
  EXPECT_EQ(Write(io, "more").status, EFI_SUCCESS);
  EXPECT_EQ(Record(io)->TxTimeouts, 0u);
}

}  // namespace
