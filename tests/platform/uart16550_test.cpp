// The UART model driven through the device bus as firmware would, with the far end of
// the line as the witness. No image and no firmware tables are involved.
#include "platform/hardware/uart16550.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/hardware/device_bus.h"
#include "platform/hardware/serial_line.h"
#include "platform/virtual_clock.h"
#include "tests/fixture/row_name.h"

namespace host {
namespace {

using row_names::PrintTo;

using namespace uart;

constexpr uint64_t kBase = 0x3F8;
constexpr uint8_t kLcr8N1 = 0x03;
constexpr uint8_t kLcr7E2 = 0x1E;  // 7 data bits, parity on, even, 2 stop bits
// Bit 0 turns the FIFOs on and bits 1 and 2 empty the receive and transmit sides, so a test that
// writes this starts with both empty.
constexpr uint8_t kFcrFifoOnCleared = 0x07;

// Gives each test a fresh 16550A on its own bus and virtual clock. Nothing sleeps: bytes and wake
// times move only when a test calls Wait, which is why the tests can check single nanoseconds.
class UartTest : public ::testing::Test {
 protected:
  // Also called from test bodies to swap the model SetUp made. The bus holds a plain pointer, so
  // the old device is unmapped before the assignment destroys it. Line() belongs to the UART, so a
  // reference taken before a rebuild dangles after it.
  void Build(UartKind kind) {
    if (uart_) bus_.Unmap(uart_.get());
    uart_ = std::make_unique<Uart16550>(clock_, kind);
    bus_.Map(AddressSpace::Io, kBase, kRegisterCount, uart_.get());
  }
  void SetUp() override { Build(UartKind::Uart16550A); }
  void TearDown() override { bus_.Unmap(uart_.get()); }

  uint8_t In(uint64_t reg) { return bus_.Read(AddressSpace::Io, kBase + reg); }
  void Out(uint64_t reg, uint8_t value) { bus_.Write(AddressSpace::Io, kBase + reg, value); }
  // Setting DLAB turns offsets 0 and 1 into the low and high divisor bytes: 0x0180 goes out as
  // 0x80, then 0x01. The last write must have DLAB clear, or later Send calls would load the
  // divisor instead of transmitting.
  void Program(uint16_t divisor, uint8_t lcr) {
    Out(kLcr, kLcrDlab);
    Out(kRbrThr, static_cast<uint8_t>(divisor));
    Out(kIer, static_cast<uint8_t>(divisor >> 8));
    Out(kLcr, lcr);
  }
  // Writes without polling THRE, so the whole text reaches the UART at one instant of the virtual
  // clock. What survives then depends on the FIFO: tests that expect more than two bytes to leave
  // turn it on first.
  void Send(std::string_view text) {
    for (char c : text) Out(kRbrThr, static_cast<uint8_t>(c));
  }
  // Every pass reads LSR, which clears the overrun and break bits as a side effect. A test that
  // cares about those bits has to check them before draining.
  std::string Drain() {
    std::string text;
    while (In(kLsr) & kLsrDataReady) text.push_back(static_cast<char>(In(kRbrThr)));
    return text;
  }
  void Wait(uint64_t ns) { clock_.AdvanceNs(ns); }
  SerialLine& Line() { return uart_->Line(); }

  // The UART runs on clock_ and is mapped on bus_. Members are destroyed in reverse order, so
  // declaring it last makes it go first.
  VirtualClock clock_;
  DeviceBus bus_;
  std::unique_ptr<Uart16550> uart_;
};

struct LineTiming {
  const char* name;
  uint16_t divisor;
  uint8_t lcr;
  uint32_t baud;
  uint64_t char_ns;
};

class UartTimingTest : public UartTest, public ::testing::WithParamInterface<LineTiming> {};

// Each character leaves the line one character time after the previous one; the
// character time counts start, data, parity and stop bits at 16 clocks per bit.
TEST_P(UartTimingTest, BytesLeaveTheLineOneCharacterTimeApart) {
  const LineTiming& row = GetParam();
  Program(row.divisor, row.lcr);
  // All three characters are written at once. Without the FIFO, 'c' would overwrite 'b' in the
  // holding register and only two would leave.
  Out(kIirFcr, kFcrFifoOnCleared);
  EXPECT_EQ(uart_->BaudRate(), row.baud);
  EXPECT_EQ(uart_->CharTimeNs(), row.char_ns);

  // A start other than zero shows that the far end stamps bytes with absolute clock time: at
  // 115200 8N1 the first byte is stamped 5000 + 86805 = 91805.
  const uint64_t start = 5000;
  Wait(start);
  Send("abc");
  // Stops one nanosecond before the third character is complete; the next Wait(1) must deliver
  // exactly that one.
  Wait(3 * row.char_ns - 1);
  ASSERT_EQ(Line().ReceivedText(), "ab");
  Wait(1);
  const std::vector<LineByte>& seen = Line().Received();
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].value, "abc"[i]);
    EXPECT_EQ(seen[i].time_ns, start + (i + 1) * row.char_ns) << "byte " << i;
  }
}

// Divisor 1 means 115200 baud, hence 115200 * 16 = 1843200 clocks a second. 8N1 has 10 bits, so
// 160 clocks or 86805.5 ns, cut to 86805. 7E2 has 1 + 7 + 1 + 2 = 11 bits, which at 9600 baud
// gives 1145833 ns. 5 data bits with 1.5 stop bits make 7.5 bits, 120 clocks, 65104 ns.
INSTANTIATE_TEST_SUITE_P(
    Rates, UartTimingTest,
    ::testing::Values(LineTiming{.name = "At115200_8N1", .divisor = 1, .lcr = kLcr8N1, .baud = 115200,
                                 .char_ns = 86805},
                      LineTiming{.name = "At9600_8N1", .divisor = 12, .lcr = kLcr8N1, .baud = 9600,
                                 .char_ns = 1041666},
                      LineTiming{.name = "At9600_7E2", .divisor = 12, .lcr = kLcr7E2, .baud = 9600,
                                 .char_ns = 1145833},
                      // 5 data bits with the extra stop bit give 1.5 stop bits.
                      LineTiming{.name = "At115200_5N1_5", .divisor = 1, .lcr = 0x04, .baud = 115200,
                                 .char_ns = 65104}), RowName());

// The ceiling shortens every character to at most its length, and never lengthens
// one; the programmed rate reads back unchanged.
TEST_F(UartTest, CharTimeCeilingCapsTheLineNotTheProgrammedRate) {
  uart_->SetCharTimeCeilingNs(50);
  Program(12, kLcr8N1);
  Out(kIirFcr, kFcrFifoOnCleared);
  EXPECT_EQ(uart_->BaudRate(), 9600u);
  EXPECT_EQ(uart_->CharTimeNs(), 50u);
  Send("abc");
  // With the 50 ns ceiling the three characters end at 50, 100 and 150 ns, so at 149 the last is
  // still on the line.
  Wait(149);
  EXPECT_EQ(Line().ReceivedText(), "ab");
  Wait(1);
  EXPECT_EQ(Line().ReceivedText(), "abc");

  // A ceiling above the real 1041666 ns has no effect, and it takes hold without programming the
  // line again.
  uart_->SetCharTimeCeilingNs(1'000'000'000);
  EXPECT_EQ(uart_->CharTimeNs(), 1041666u);
}

TEST_F(UartTest, DivisorLatchSharesOffsetsZeroAndOne) {
  // The two divisor bytes differ, so swapped halves would show in the reads below.
  Program(0x0180, kLcr8N1);
  EXPECT_EQ(uart_->Divisor(), 0x0180);
  Out(kIer, 0xFF);  // IER now, not DLM; its upper nibble does not exist
  Out(kLcr, kLcr8N1 | kLcrDlab);
  EXPECT_EQ(In(kRbrThr), 0x80);
  EXPECT_EQ(In(kIer), 0x01);
  Out(kLcr, kLcr8N1);
  EXPECT_EQ(In(kIer), 0x0F);
  EXPECT_EQ(In(kLcr), kLcr8N1);
  Out(kScr, 0xAA);
  EXPECT_EQ(In(kScr), 0xAA);
  Out(kMcr, 0xFF);
  EXPECT_EQ(In(kMcr), 0x1F);
  EXPECT_EQ(Line().Received().size(), 0u) << "divisor bytes must not be transmitted";
}

TEST_F(UartTest, ThreAndTemtFollowHoldingAndShiftRegister) {
  Program(1, kLcr8N1);
  const uint64_t c = uart_->CharTimeNs();
  EXPECT_EQ(In(kLsr) & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);
  Out(kRbrThr, 'x');  // straight into the shift register
  EXPECT_EQ(In(kLsr) & (kLsrThre | kLsrTemt), kLsrThre);
  Out(kRbrThr, 'y');  // waits in the holding register
  EXPECT_EQ(In(kLsr) & (kLsrThre | kLsrTemt), 0);
  // 'x' has left and 'y' has moved into the shift register: the holding register is free again,
  // but the transmitter is not yet idle.
  Wait(c);
  EXPECT_EQ(In(kLsr) & (kLsrThre | kLsrTemt), kLsrThre);
  Wait(c);
  EXPECT_EQ(In(kLsr) & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);
  EXPECT_EQ(Line().ReceivedText(), "xy");
}

// One UART model and FCR setting with the outcome of a 20-byte burst each way. The sending side
// keeps one byte more than the depth, because the first goes straight into the shift register:
// with 16 places that is 'A' plus 'B' to 'Q', 17 in all, and with one place 'A' plus the last byte
// written, 'T'.
struct FifoCase {
  const char* name;
  UartKind kind;
  uint8_t fcr;
  uint8_t iir_fifo_bits;
  size_t depth;
  std::string sent_of_twenty;      // what the far end gets of 20 bytes written at once
  std::string kept_of_twenty;      // what the receiver holds of 20 bytes arriving at once
};

class UartFifoTest : public UartTest, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(UartFifoTest, DepthDecidesWhatSurvivesABurst) {
  const FifoCase& row = GetParam();
  Build(row.kind);
  Program(1, kLcr8N1);
  Out(kIirFcr, row.fcr);
  // The same offset is FCR when written and IIR when read; the top two bits of IIR report the FIFO
  // state.
  EXPECT_EQ(In(kIirFcr) & 0xC0, row.iir_fifo_bits);
  EXPECT_EQ(uart_->FifoDepth(), row.depth);

  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  Send(twenty);
  // At most 17 characters can be queued, so 30 character times are enough to empty the
  // transmitter.
  Wait(30 * uart_->CharTimeNs());
  EXPECT_EQ(Line().ReceivedText(), row.sent_of_twenty);

  // Send on the line delivers at once, without the clock moving, so all 20 bytes hit a receiver
  // nobody has read.
  Line().Send(twenty);
  EXPECT_EQ(In(kLsr) & kLsrOverrun, kLsrOverrun);
  EXPECT_EQ(In(kLsr) & kLsrOverrun, 0) << "reading LSR clears the overrun";
  EXPECT_EQ(Drain(), row.kept_of_twenty);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UartFifoTest,
    ::testing::Values(
        // Without a FIFO each new byte overwrites the one waiting.
        FifoCase{.name = "Uart16450", .kind = UartKind::Uart16450, .fcr = kFcrFifoOnCleared, .iir_fifo_bits = 0x00,
                 .depth = 1, .sent_of_twenty = "AT", .kept_of_twenty = "T"},
        FifoCase{.name = "Uart16550FifoUnusable", .kind = UartKind::Uart16550, .fcr = kFcrFifoOnCleared,
                 .iir_fifo_bits = 0x80, .depth = 1, .sent_of_twenty = "AT", .kept_of_twenty = "T"},
        FifoCase{.name = "Uart16550AFifoOff", .kind = UartKind::Uart16550A, .fcr = 0x00, .iir_fifo_bits = 0x00,
                 .depth = 1, .sent_of_twenty = "AT", .kept_of_twenty = "T"},
        // A full FIFO keeps what it has and loses the newcomers.
        FifoCase{.name = "Uart16550AFifoOn", .kind = UartKind::Uart16550A, .fcr = kFcrFifoOnCleared,
                 .iir_fifo_bits = 0xC0, .depth = 16, .sent_of_twenty = "ABCDEFGHIJKLMNOPQ",
                 .kept_of_twenty = "ABCDEFGHIJKLMNOP"}), RowName());

TEST_F(UartTest, FifoControlClearsEachDirection) {
  Program(1, kLcr8N1);
  Out(kIirFcr, kFcrEnable);
  Line().Send("in");
  Send("out!");  // 'o' shifting, "ut!" waiting in the FIFO
  // Clearing the receive side must leave the waiting "ut!" alone; the next FCR write is what
  // discards it.
  Out(kIirFcr, kFcrEnable | kFcrClearRx);
  EXPECT_EQ(In(kLsr) & kLsrDataReady, 0);
  Out(kIirFcr, kFcrEnable | kFcrClearTx);
  Wait(10 * uart_->CharTimeNs());
  EXPECT_EQ(Line().ReceivedText(), "o") << "the shift register finishes its character";

  // Leaving FIFO mode empties the FIFOs; the other bits need the enable bit.
  Line().Send("zz");
  // Every bit but the enable bit is set, which still switches the FIFOs off and drops "zz".
  Out(kIirFcr, 0xFE);
  EXPECT_FALSE(uart_->FifoEnabled());
  EXPECT_EQ(In(kLsr) & kLsrDataReady, 0);
}

TEST_F(UartTest, OverrunIsReportedOnceAndDataStaysReadable) {
  Program(1, kLcr8N1);
  Line().Send("12");  // no FIFO: the second byte overruns the first
  // Kept in a variable because the read itself clears the overrun bit; both bits have to come from
  // one read.
  const uint8_t lsr = In(kLsr);
  EXPECT_EQ(lsr & (kLsrDataReady | kLsrOverrun), kLsrDataReady | kLsrOverrun);
  EXPECT_EQ(In(kLsr) & (kLsrDataReady | kLsrOverrun), kLsrDataReady);
  EXPECT_EQ(In(kRbrThr), '2');
  EXPECT_EQ(In(kLsr) & kLsrDataReady, 0);
}

TEST_F(UartTest, ReceivedBytesArriveAtTheirTimes) {
  Program(1, kLcr8N1);
  Out(kIirFcr, kFcrFifoOnCleared);
  const uint64_t c = uart_->CharTimeNs();
  Line().SendAt(1000, "a");
  Line().SendPaced("bc");  // one character time apart, starting now
  Wait(999);
  EXPECT_EQ(In(kLsr) & kLsrDataReady, 0);
  Wait(1);
  EXPECT_EQ(Drain(), "a");
  // The clock now stands at c, when 'b' is due; 'c' follows at 2c. The "d" sent here starts behind
  // 'c' and arrives at 3c, not at 2c.
  Wait(c - 1000);
  EXPECT_EQ(Drain(), "b");
  Line().SendPaced("d");  // queued behind "c", which is still in flight
  Wait(c);
  EXPECT_EQ(Drain(), "c");
  Wait(c);
  EXPECT_EQ(Drain(), "d");
  EXPECT_EQ(Line().InFlight(), 0u);
}

// A paced burst longer than the FIFO overruns a receiver nobody reads; the same
// burst flow-controlled waits at the far end and arrives whole, one byte a
// character time after each read makes room.
TEST_F(UartTest, FlowControlledBytesWaitForRoomInsteadOfOverrunning) {
  Program(1, kLcr8N1);
  Out(kIirFcr, kFcrFifoOnCleared);
  const uint64_t c = uart_->CharTimeNs();
  const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  Line().SendPaced(forty);
  Wait(50 * c);
  // The check also clears the overrun bit, so the same check after the flow-controlled burst sees
  // only what that burst caused.
  EXPECT_EQ(In(kLsr) & kLsrOverrun, kLsrOverrun);
  EXPECT_EQ(Drain(), forty.substr(0, 16));

  Line().SendFlowControlled(forty);
  Wait(50 * c);
  EXPECT_EQ(In(kLsr) & kLsrOverrun, 0);
  // 16 bytes fill the FIFO and the other 24 of the 40 stay at the far end, however long the wait.
  EXPECT_EQ(uart_->ReceiverCount(), 16u);
  EXPECT_EQ(Line().InFlight(), 24u);
  EXPECT_EQ(In(kRbrThr), '0');
  EXPECT_EQ(uart_->NextWakeNs(), clock_.NowNs() + c) << "the read lets the next byte set off";
  std::string got = "0";
  // The first pass returns the 15 bytes still in the FIFO and the 'g' that took the place of '0'.
  // After that the rest come in one character time apart.
  while (got.size() < forty.size()) {
    Wait(c);
    got += Drain();
  }
  EXPECT_EQ(got, forty);
  EXPECT_EQ(Line().InFlight(), 0u);
}

TEST_F(UartTest, BreakFromTheFarEndShowsInLsrWithAZeroCharacter) {
  Program(1, kLcr8N1);
  Out(kIirFcr, kFcrFifoOnCleared);
  Line().SendBreak();
  // A break occupies the line like a character, so it shows one character time after it is sent.
  EXPECT_EQ(uart_->NextWakeNs(), clock_.NowNs() + uart_->CharTimeNs());
  Wait(uart_->CharTimeNs());
  EXPECT_EQ(In(kLsr) & (kLsrBreak | kLsrDataReady), kLsrBreak | kLsrDataReady);
  EXPECT_EQ(In(kLsr) & kLsrBreak, 0) << "reading LSR clears the break bit";
  EXPECT_EQ(In(kRbrThr), 0);
}

TEST_F(UartTest, WakesAtTheNextArrivalOrTransmitterEdge) {
  Program(1, kLcr8N1);
  EXPECT_EQ(uart_->NextWakeNs(), std::nullopt) << "an idle line never wakes anyone";
  Line().SendAt(5000, "a");
  Line().SendAt(9000, "b");
  EXPECT_EQ(uart_->NextWakeNs(), 5000u);
  Wait(5000);  // 'a' is due but nobody has read the UART yet
  // An arrival that is already due no longer counts as a wake, even though the byte is unread.
  // Otherwise a caller sleeping until the next wake would not move on.
  EXPECT_EQ(uart_->NextWakeNs(), 9000u);
  Wait(4000);
  Send("x");
  EXPECT_EQ(uart_->NextWakeNs(), 9000 + uart_->CharTimeNs()) << "the character leaving";
}

TEST_F(UartTest, LoopbackReturnsBytesToTheReceiverOnly) {
  Program(1, kLcr8N1);
  Out(kMcr, kMcrLoopback);
  Send("L");
  Wait(uart_->CharTimeNs());
  EXPECT_EQ(Drain(), "L");
  EXPECT_TRUE(Line().Received().empty());
  // Bytes the far end sends during loopback are lost, not held back: the Drain after loopback ends
  // still finds nothing.
  Line().Send("far");
  EXPECT_EQ(Drain(), "") << "the receiver's input is cut from the line";
  Out(kMcr, 0);
  Send("R");
  Wait(uart_->CharTimeNs());
  EXPECT_EQ(Drain(), "");
  EXPECT_EQ(Line().ReceivedText(), "R");
}

struct LoopWireCase {
  const char* name;
  uint8_t mcr;
  uint8_t msr_inputs;
};

class UartLoopWiringTest : public UartTest, public ::testing::WithParamInterface<LoopWireCase> {};

TEST_P(UartLoopWiringTest, ModemOutputsDriveModemInputs) {
  // The far end raises only RI, the opposite of its usual state. If the inputs still came from the
  // line, the "None" row would read RI instead of 0.
  Line().SetModemLines({.cts = false, .dsr = false, .ri = true, .dcd = false});
  Out(kMcr, kMcrLoopback | GetParam().mcr);
  // The low four bits are change flags, which switching to loopback may set, so only the levels
  // are compared.
  EXPECT_EQ(In(kMsr) & 0xF0, GetParam().msr_inputs);
}

// The wires are not a plain shift of MCR into the upper half of MSR: DTR, bit 0, drives DSR, bit
// 5, while RTS, bit 1, drives CTS, bit 4. The single-wire rows would catch the two being swapped.
INSTANTIATE_TEST_SUITE_P(Wires, UartLoopWiringTest,
                         ::testing::Values(LoopWireCase{"None", 0, 0},
                                           LoopWireCase{"DtrToDsr", kMcrDtr, kMsrDsr},
                                           LoopWireCase{"RtsToCts", kMcrRts, kMsrCts},
                                           LoopWireCase{"Out1ToRi", kMcrOut1, kMsrRi},
                                           LoopWireCase{"Out2ToDcd", kMcrOut2, kMsrDcd},
                                           LoopWireCase{"All", 0x0F, 0xF0}), RowName());

TEST_F(UartTest, ModemStatusFollowsTheFarEndWithDeltasClearedOnRead) {
  EXPECT_EQ(In(kMsr), kMsrCts | kMsrDsr | kMsrDcd);
  Line().SetCts(false);
  EXPECT_EQ(In(kMsr), kMsrDsr | kMsrDcd | kMsrDcts);
  EXPECT_EQ(In(kMsr), kMsrDsr | kMsrDcd);
  Line().SetDsr(false);
  Line().SetDcd(false);
  // Two changes between reads add up: both delta bits show in one read.
  EXPECT_EQ(In(kMsr), kMsrDdsr | kMsrDdcd);
  // RI reports only the end of a ring.
  Line().SetRi(true);
  EXPECT_EQ(In(kMsr), kMsrRi);
  Line().SetRi(false);
  EXPECT_EQ(In(kMsr), kMsrTeri);
  EXPECT_EQ(In(kMsr), 0);
}

// Raises the sources one after another and reads the low four bits of IIR: 0x02 transmitter empty,
// 0x00 modem status, 0x0C receive timeout, 0x06 line status, 0x04 data at the trigger level, 0x01
// none. Each source is dealt with before the next check, or a pending one could hide it.
TEST_F(UartTest, InterruptIdentificationByPriority) {
  Program(1, kLcr8N1);
  Out(kIirFcr, kFcrFifoOnCleared | 0x40);  // receive trigger level 4
  EXPECT_EQ(In(kIirFcr), 0xC1) << "nothing enabled, nothing pending";
  Out(kIer, 0x0F);
  EXPECT_EQ(In(kIirFcr) & 0x0F, 0x02) << "the transmitter is empty";
  EXPECT_EQ(In(kIirFcr) & 0x0F, 0x01) << "identifying it acknowledged it";
  Line().SetCts(false);
  EXPECT_EQ(In(kIirFcr) & 0x0F, 0x00);
  In(kMsr);
  Line().Send("x");
  Wait(4 * uart_->CharTimeNs());
  EXPECT_EQ(In(kIirFcr) & 0x0F, 0x0C) << "one byte below the trigger level times out";
  // With the unread 'x' this makes 18 bytes for 16 places, so an overrun is certain. Reading LSR
  // clears it, and the 16 bytes kept are above the trigger level of 4.
  Line().Send(std::string(17, 'y'));
  EXPECT_EQ(In(kIirFcr) & 0x0F, 0x06) << "the overrun outranks the data";
  In(kLsr);
  EXPECT_EQ(In(kIirFcr) & 0x0F, 0x04);
}

// Fault fixtures.

TEST_F(UartTest, NothingAtTheAddressReadsAllOnes) {
  // TearDown unmaps the same device again, so the test relies on Unmap accepting one that is no
  // longer mapped.
  bus_.Unmap(uart_.get());
  Out(kScr, 0xAA);
  EXPECT_EQ(In(kScr), 0xFF);
  EXPECT_EQ(In(kLsr), 0xFF);
}

TEST_F(UartTest, TxWiredToRxEchoesAfterACharacterTime) {
  Program(1, kLcr8N1);
  Line().WireTxToRx(true);
  // The top bit is set, so a value that was sign-extended or cut to 7 bits on the way would not
  // compare equal.
  Send("\x80");
  Wait(uart_->CharTimeNs() - 1);
  EXPECT_EQ(In(kLsr) & kLsrDataReady, 0);
  Wait(1);
  EXPECT_EQ(In(kRbrThr), 0x80);
  EXPECT_EQ(Line().ReceivedText(), "\x80") << "the far end still sees it";
}

TEST_F(UartTest, ModemLoopbackPlugMakesInputsFollowOutputs) {
  // This plug sits on the line, outside the UART: MCR loopback stays off. RI is not wired and
  // reads 0 in both states.
  Line().WireModemLinesBack(true);
  Out(kMcr, 0);
  EXPECT_EQ(In(kMsr) & 0xF0, 0);
  Out(kMcr, kMcrDtr | kMcrRts);
  EXPECT_EQ(In(kMsr) & 0xF0, kMsrCts | kMsrDsr | kMsrDcd);
}

TEST_F(UartTest, StuckTransmitterNeverShowsThreUntilReleased) {
  Program(1, kLcr8N1);
  uart_->SetTransmitterStuck(true);
  EXPECT_EQ(In(kLsr) & (kLsrThre | kLsrTemt), 0) << "not even before the first byte";
  Send("s");
  Wait(1000000000);
  EXPECT_EQ(In(kLsr) & (kLsrThre | kLsrTemt), 0);
  EXPECT_TRUE(Line().Received().empty());
  uart_->SetTransmitterStuck(false);
  // The byte was held, not lost: it leaves one character time after the release, not after it was
  // written.
  Wait(uart_->CharTimeNs());
  EXPECT_EQ(In(kLsr) & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);
  EXPECT_EQ(Line().ReceivedText(), "s");
}

TEST_F(UartTest, CtsHeldOffByTheFarEndStaysOff) {
  Line().SetCts(false);
  Out(kMcr, kMcrDtr | kMcrRts);
  // Ten seconds of virtual time with RTS raised: neither time nor the UART's own outputs bring CTS
  // back.
  Wait(10000000000);
  EXPECT_EQ(In(kMsr) & kMsrCts, 0);
}

TEST_F(UartTest, NoiseArrivesRepeatablyAndOverrunsAnUnreadReceiver) {
  Program(1, kLcr8N1);
  const uint64_t interval = uart_->CharTimeNs();
  // Collects eight bytes, one per interval, draining each before the next so that none is overrun.
  // Stopping the noise lets the next run start from its seed again.
  auto noise_of = [&](uint32_t seed) {
    Line().StartNoise(interval, seed);
    std::string bytes;
    for (int i = 0; i < 8; ++i) {
      Wait(interval);
      bytes += Drain();
    }
    Line().StopNoise();
    return bytes;
  };
  const std::string first = noise_of(7);
  EXPECT_EQ(first.size(), 8u);
  EXPECT_EQ(noise_of(7), first);
  EXPECT_NE(noise_of(8), first);

  Line().StartNoise(interval, 1);
  // The FIFO is off, so the second unread byte already overruns the first.
  Wait(3 * interval);
  EXPECT_EQ(In(kLsr) & kLsrOverrun, kLsrOverrun);
}

// Writes registers by offset on the device itself, without a bus. The pipes are non-blocking, so
// an empty one returns at once instead of hanging the test.
TEST(FdBridgeTest, CarriesBothDirectionsWithoutBlocking) {
  VirtualClock clock;
  Uart16550 uart(clock);
  int to_uart[2];
  int from_uart[2];
  ASSERT_EQ(pipe2(to_uart, O_NONBLOCK), 0);
  ASSERT_EQ(pipe2(from_uart, O_NONBLOCK), 0);
  {
    // The bridge reads to_uart[0] and writes from_uart[1]. Its scope ends before the test closes
    // those descriptors, so it never outlives them.
    FdBridge bridge(uart.Line(), to_uart[0], from_uart[1]);
    EXPECT_EQ(bridge.Poll(), 0u) << "an empty input must not block";

    uart.Write(kLcr, kLcrDlab);
    uart.Write(kRbrThr, 1);
    uart.Write(kLcr, kLcr8N1);
    uart.Write(kIirFcr, kFcrFifoOnCleared);
    for (char c : std::string("hi")) uart.Write(kRbrThr, static_cast<uint8_t>(c));
    clock.AdvanceNs(2 * uart.CharTimeNs());
    bridge.Poll();
    char out[8] = {};
    EXPECT_EQ(read(from_uart[0], out, sizeof out), 2);
    EXPECT_EQ(std::string(out, 2), "hi");

    ASSERT_EQ(write(to_uart[1], "ok", 2), 2);
    EXPECT_EQ(bridge.Poll(), 2u);
    EXPECT_EQ(uart.Read(kLsr) & kLsrDataReady, 0) << "typed bytes come at the line rate";
    clock.AdvanceNs(2 * uart.CharTimeNs());
    EXPECT_EQ(uart.Read(kRbrThr), 'o');
    EXPECT_EQ(uart.Read(kRbrThr), 'k');

    // Closing the only write end turns "nothing to read yet" into end of file, which the bridge
    // notices at its next Poll.
    close(to_uart[1]);
    bridge.Poll();
    EXPECT_TRUE(bridge.InputClosed());
  }
  close(to_uart[0]);
  close(from_uart[0]);
  close(from_uart[1]);
}

}  // namespace
}  // namespace host
