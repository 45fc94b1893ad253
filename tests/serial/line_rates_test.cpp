// Writes at every line rate, from 110 baud, where one character takes longer than a
// wait budget with a long frame, to 115200: every byte of a write reaches the far
// end in order and back to back at the programmed rate, the write reports all of
// them sent, and whatever reprograms or releases the UART right after a write lets
// the last stop bit go first, however long the queued bytes take at that rate.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/row_name.h"
#include "tests/serial/serial_port_fixture.h"

namespace {

using row_names::PrintTo;

struct RateCase {
  const char* name;
  host::UartKind kind;
  UINT64 baud;
  UINT32 produced;  // the rate the divisor gives
};

const RateCase kRates[] = {
    {.name = "Uart16550AAt110", .kind = host::UartKind::Uart16550A, .baud = 110, .produced = 109},
    {.name = "Uart16550AAt300", .kind = host::UartKind::Uart16550A, .baud = 300, .produced = 300},
    {.name = "Uart16550AAt1200", .kind = host::UartKind::Uart16550A, .baud = 1200, .produced = 1200},
    {.name = "Uart16550AAt2400", .kind = host::UartKind::Uart16550A, .baud = 2400, .produced = 2400},
    {.name = "Uart16550AAt115200", .kind = host::UartKind::Uart16550A, .baud = 115200, .produced = 115200},
    {.name = "Uart16450At110", .kind = host::UartKind::Uart16450, .baud = 110, .produced = 109},
    {.name = "Uart16450At300", .kind = host::UartKind::Uart16450, .baud = 300, .produced = 300},
    {.name = "Uart16450At1200", .kind = host::UartKind::Uart16450, .baud = 1200, .produced = 1200},
    {.name = "Uart16450At2400", .kind = host::UartKind::Uart16450, .baud = 2400, .produced = 2400},
    {.name = "Uart16450At115200", .kind = host::UartKind::Uart16450, .baud = 115200, .produced = 115200},
};

// A line of text longer than two FIFOs, with a short burst left over.
std::string Text(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

class LineRateFixture : public SerialPortTest {
 protected:
  // One port of the kind at the rate and frame, with the receive depth that turns a
  // working FIFO on.
  EFI_SERIAL_IO_PROTOCOL* BindAt(host::UartKind kind, UINT64 baud, EFI_PARITY_TYPE parity = NoParity,
                                 EFI_STOP_BITS_TYPE stop_bits = OneStopBit) {
    BuildMachine({Com1(kind)});
    EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
    if (io != nullptr) EXPECT_EQ(io->SetAttributes(io, baud, 16, 0, parity, 8, stop_bits), EFI_SUCCESS);
    return io;
  }

  // The far end got the text, every byte one character time after the one before.
  void ExpectBackToBack(const std::string& text, uint64_t char_ns) {
    ASSERT_EQ(Line(0).ReceivedText(), text);
    const auto& line = Line(0).Received();
    for (size_t i = 1; i < line.size(); ++i) {
      ASSERT_EQ(line[i].time_ns - line[i - 1].time_ns, char_ns) << "the line idled before byte " << i;
    }
  }

  // Lets the UART send what it still holds; the last byte's stop bit is then done.
  void LetTheLineFinish() { LetUartSend(0, host::Uart16550::kFifoSize + 1); }

  // The register writes from the index on that reprogram the line or the FIFOs:
  // none may come before the last byte written earlier is off the line.
  void ExpectNoWriteBefore(size_t first, uint64_t last_stop_ns) {
    const auto& writes = Uart(0).Writes();
    for (size_t i = first; i < writes.size(); ++i) {
      EXPECT_GE(writes[i].time_ns, last_stop_ns) << "register " << int(writes[i].offset) << " written early";
    }
  }
};

class LineRateTest : public RowsInBothForms<LineRateFixture, RateCase> {};

TEST_P(LineRateTest, EveryByteOfAWriteLeavesBackToBackAtTheRate) {
  const RateCase& rate = Row();
  EFI_SERIAL_IO_PROTOCOL* io = BindAt(rate.kind, rate.baud);
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(Uart(0).BaudRate(), rate.produced);
  // Ten bits a character, 8N1.
  const uint64_t char_ns = Uart(0).CharTimeNs();
  EXPECT_NEAR(static_cast<double>(char_ns), 10e9 / (1843200.0 / 16 / Uart(0).Divisor()), 1.0);
  const std::string text = Text(39);

  const uint64_t before = NowUs();
  Transfer out = Write(io, text);
  EXPECT_EQ(out.status, EFI_SUCCESS);
  EXPECT_EQ(out.size, text.size());
  // The write returns with what the transmitter holds still leaving.
  EXPECT_LT((NowUs() - before) * 1000, text.size() * char_ns);

  LetTheLineFinish();
  ExpectBackToBack(text, char_ns);
}

TEST_P(LineRateTest, SetAttributesRightAfterAWriteChangesTheDivisorAfterTheLastStopBit) {
  const RateCase& rate = Row();
  EFI_SERIAL_IO_PROTOCOL* io = BindAt(rate.kind, rate.baud);
  ASSERT_NE(io, nullptr);
  const uint64_t char_ns = Uart(0).CharTimeNs();
  const uint16_t divisor = Uart(0).Divisor();
  const std::string text = Text(39);
  ASSERT_EQ(Write(io, text).size, text.size());
  ASSERT_GT(Uart(0).TransmitterPending(), 1u);
  const size_t first = Uart(0).Writes().size();

  const UINT64 other = rate.baud == 9600 ? 19200 : 9600;
  EXPECT_EQ(io->SetAttributes(io, other, 16, 0, NoParity, 8, OneStopBit), EFI_SUCCESS);
  EXPECT_NE(Uart(0).Divisor(), divisor);
  // Nothing more time is given: the bytes are already out, at the old rate.
  ASSERT_NO_FATAL_FAILURE(ExpectBackToBack(text, char_ns));
  ExpectNoWriteBefore(first, Line(0).Received().back().time_ns);
}

INSTANTIATE_ROWS_IN_BOTH_FORMS(LineRateTest, kRates);

// What reprograms or releases the UART right after a write, beside a change of rate
// alone (above, at every rate).
enum class Interruption { BaudAndReceiveDepthChange, Reset, HardwareLoopbackOn, Stop };

// The longest one serial wait lasts.
constexpr uint64_t kWaitBudgetNs = 100'000'000;

struct InterruptionCase {
  const char* name;
  Interruption interruption;
  // The line the write goes out on; 0 and the defaults: the port's own.
  UINT64 baud = 0;
  EFI_PARITY_TYPE parity = DefaultParity;
  EFI_STOP_BITS_TYPE stop_bits = DefaultStopBits;
  // A character takes longer than a whole wait, and the write leaves the transmitter full.
  bool slower_than_a_wait = false;
};

const InterruptionCase kInterruptions[] = {
    {.name = "BaudAndReceiveDepthChange", .interruption = Interruption::BaudAndReceiveDepthChange},
    {.name = "Reset", .interruption = Interruption::Reset},
    {.name = "HardwareLoopbackOn", .interruption = Interruption::HardwareLoopbackOn},
    {.name = "Stop", .interruption = Interruption::Stop},
    // At 110 baud with parity and two stop bits one character takes 110 ms, and a full
    // FIFO behind the shift register nearly two seconds.
    {.name = "ResetAt110", .interruption = Interruption::Reset, .baud = 110, .parity = EvenParity,
     .stop_bits = TwoStopBits, .slower_than_a_wait = true},
    {.name = "HardwareLoopbackOnAt110", .interruption = Interruption::HardwareLoopbackOn, .baud = 110,
     .parity = EvenParity, .stop_bits = TwoStopBits, .slower_than_a_wait = true},
    {.name = "StopAt110", .interruption = Interruption::Stop, .baud = 110, .parity = EvenParity,
     .stop_bits = TwoStopBits, .slower_than_a_wait = true},
};

class RightAfterAWriteTest : public RowsInBothForms<LineRateFixture, InterruptionCase> {
 protected:
  EFI_STATUS Interrupt(EFI_SERIAL_IO_PROTOCOL* io) {
    switch (Row().interruption) {
      case Interruption::BaudAndReceiveDepthChange:  // rewrites FCR, which empties the FIFOs
        return io->SetAttributes(io, 57600, 1, 0, DefaultParity, 0, DefaultStopBits);
      case Interruption::Reset: return io->Reset(io);
      case Interruption::HardwareLoopbackOn: return io->SetControl(io, EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE);
      case Interruption::Stop: return Disconnect(0);
    }
    return EFI_UNSUPPORTED;
  }
};

TEST_P(RightAfterAWriteTest, EveryQueuedByteLeavesInTheOldSettingsFirst) {
  const InterruptionCase& row = Row();
  EFI_SERIAL_IO_PROTOCOL* io = BindAt(host::UartKind::Uart16550A, row.baud, row.parity, row.stop_bits);
  ASSERT_NE(io, nullptr);
  const uint64_t char_ns = Uart(0).CharTimeNs();
  if (row.slower_than_a_wait) ASSERT_GT(char_ns, kWaitBudgetNs);
  const std::string text = Text(39);
  Transfer out = Write(io, text);
  EXPECT_EQ(out.status, EFI_SUCCESS);
  ASSERT_EQ(out.size, text.size());
  ASSERT_GT(Uart(0).TransmitterPending(), 1u);
  if (row.slower_than_a_wait) ASSERT_EQ(Uart(0).TransmitterPending(), host::Uart16550::kFifoSize + 1);
  const size_t first = Uart(0).Writes().size();

  EXPECT_EQ(Interrupt(io), EFI_SUCCESS);
  // Nothing more time is given: the bytes are already out, at the old rate.
  ASSERT_NO_FATAL_FAILURE(ExpectBackToBack(text, char_ns));
  ExpectNoWriteBefore(first, Line(0).Received().back().time_ns);
}

INSTANTIATE_ROWS_IN_BOTH_FORMS(RightAfterAWriteTest, kInterruptions);

}  // namespace
