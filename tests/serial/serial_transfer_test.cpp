// Write and Read: bytes on the line, the two loopbacks, the overrun path, hardware
// flow control, and the guard against a transfer started while another runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/serial/serial_port_fixture.h"

namespace {

class SerialTransferTest : public SerialPortTest {
 public:
  using SerialPortTest::Uart;

 protected:
  // Bind records a failed connect without stopping the test and may return null, so callers assert
  // on the result before using it.
  EFI_SERIAL_IO_PROTOCOL* BindPort(host::UartKind kind = host::UartKind::Uart16550A) {
    BuildMachine({Com1(kind)});
    return Bind(0);
  }
};

using SerialTransferTestForms = BothForms<SerialTransferTest>;
INSTANTIATE_BOTH_FORMS(SerialTransferTestForms);

TEST_P(SerialTransferTestForms, EmptyAndNullBuffers) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  // A zero size succeeds even with a null buffer; the null pointer becomes an error once there are
  // bytes to move.
  UINTN size = 0;
  EXPECT_EQ(io->Write(io, &size, nullptr), EFI_SUCCESS);
  EXPECT_EQ(io->Read(io, &size, nullptr), EFI_SUCCESS);
  size = 3;
  EXPECT_EQ(io->Write(io, &size, nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(io->Read(io, &size, nullptr), EFI_DEVICE_ERROR);
  EXPECT_TRUE(Sent(0).empty());
}

TEST_P(SerialTransferTestForms, ReadTakesWhatTheReceiverHoldsWithoutWaiting) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  // The third argument, 16, is the receive depth, which gives the receiver room for several bytes;
  // at the default depth "abc" would overrun it. The zeros and Default values ask for the
  // defaults.
  ASSERT_EQ(io->SetAttributes(io, 0, 16, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);

  const uint64_t before = platform().NowNs();
  Transfer idle = Read(io, 4);
  EXPECT_EQ(idle.status, EFI_TIMEOUT);
  EXPECT_EQ(idle.size, 0u);
  EXPECT_EQ(platform().NowNs(), before) << "Read never waits";

  Line(0).Send("abc");
  // A short read still delivers: three of the eight bytes come back, and EFI_TIMEOUT says that the
  // request was not filled.
  Transfer part = Read(io, 8);
  EXPECT_EQ(part.status, EFI_TIMEOUT);
  EXPECT_EQ(part.bytes, "abc");

  Line(0).Send("defg");
  // Read stops at the requested count, so "fg" stays in the receiver for the next call.
  Transfer exact = Read(io, 2);
  EXPECT_EQ(exact.status, EFI_SUCCESS);
  EXPECT_EQ(exact.bytes, "de");
  EXPECT_EQ(Read(io, 2).bytes, "fg");
}

TEST_P(SerialTransferTestForms, EveryCompleteWriteLeavesDtrAndRtsOn) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  // Turns both signals off first, so that finding them on afterwards is the work of the Write.
  ASSERT_EQ(io->SetControl(io, 0), EFI_SUCCESS);
  ASSERT_EQ(Uart(0).Mcr() & 0x03, 0);
  EXPECT_EQ(Write(io, "a").status, EFI_SUCCESS);
  EXPECT_EQ(Uart(0).Mcr() & 0x03, 0x03);
}

// DTR and RTS are raised by the write that finds either off, whatever turned it
// off; a write that finds both on neither reads nor writes MCR.
TEST_P(SerialTransferTestForms, AWriteTouchesMcrOnlyWhenDtrOrRtsIsOff) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  struct Drop {
    const char* name;
    EFI_STATUS (*drop)(EFI_SERIAL_IO_PROTOCOL* io);
  };
  const Drop kDrops[] = {
      {"nothing yet", [](EFI_SERIAL_IO_PROTOCOL*) { return EFI_SUCCESS; }},
      {"SetControl(0)", [](EFI_SERIAL_IO_PROTOCOL* io) { return io->SetControl(io, 0); }},
      {"SetControl(RTS)", [](EFI_SERIAL_IO_PROTOCOL* io) { return io->SetControl(io, EFI_SERIAL_REQUEST_TO_SEND); }},
      {"Reset", [](EFI_SERIAL_IO_PROTOCOL* io) { return io->Reset(io); }},
  };
  auto mcr_writes = [this] {
    size_t count = 0;
    for (const auto& write : Uart(0).Writes()) count += write.offset == 4;
    return count;
  };
  for (const Drop& drop : kDrops) {
    SCOPED_TRACE(drop.name);
    ASSERT_EQ(drop.drop(io), EFI_SUCCESS);
    EXPECT_EQ(Write(io, "a").status, EFI_SUCCESS);
    EXPECT_EQ(Uart(0).Mcr() & 0x03, 0x03);
    const uint64_t reads = Uart(0).Reads(4);
    const size_t writes = mcr_writes();
    EXPECT_EQ(Write(io, "bc").status, EFI_SUCCESS);
    EXPECT_EQ(Uart(0).Reads(4), reads);
    EXPECT_EQ(mcr_writes(), writes);
    EXPECT_EQ(Uart(0).Mcr() & 0x03, 0x03);
  }
}

TEST_P(SerialTransferTestForms, AnOverrunDrainsTheReceiverAndFailsTheRead) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  Line(0).Send("xyz");  // the receiver holds one byte with the FIFO off
  Transfer lost = Read(io, 8);
  EXPECT_EQ(lost.status, EFI_DEVICE_ERROR);
  EXPECT_EQ(lost.size, 0u);
  EXPECT_EQ(Uart(0).ReceiverCount(), 0u);

  // The failed read reported the overrun and drained the receiver, so the error does not repeat
  // and a fresh byte arrives normally.
  Line(0).Send("k");
  EXPECT_EQ(Read(io, 8).bytes, "k") << "the port reads again after the overrun";
}

// With the FIFO on, the drain after an overrun empties all sixteen places.
TEST_P(SerialTransferTestForms, AnOverrunEmptiesAWholeFifo) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetAttributes(io, 0, 16, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);
  Line(0).Send("ABCDEFGHIJKLMNOPQRST");
  platform().AdvanceTime(24 * Uart(0).CharTimeNs());
  Transfer lost = Read(io, 8);
  EXPECT_EQ(lost.status, EFI_DEVICE_ERROR);
  EXPECT_EQ(Uart(0).ReceiverCount(), 0u);
}

TEST_P(SerialTransferTestForms, AnOverrunDuringAReadLosesTheBytesAlreadyTaken) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetAttributes(io, 0, 16, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);
  Line(0).Send(std::string(17, 'q'));  // one more than the FIFO holds
  // Asking for 32 keeps the read from ending before it meets the overrun. The count is then 0,
  // even though the FIFO had room for sixteen of the bytes.
  Transfer lost = Read(io, 32);
  EXPECT_EQ(lost.status, EFI_DEVICE_ERROR);
  EXPECT_EQ(lost.size, 0u);
}

TEST_P(SerialTransferTestForms, AnOverrunSeenWhileWritingFailsTheNextRead) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  Line(0).Send("12");
  // Write polls the same line status register that holds the overrun flag, and reading it clears
  // the flag. The driver has to keep the error, or the Read below would not learn that a byte was
  // lost.
  ASSERT_EQ(Write(io, "w").status, EFI_SUCCESS);
  EXPECT_EQ(Read(io, 8).status, EFI_DEVICE_ERROR);
}

TEST_P(SerialTransferTestForms, HardwareLoopbackSendsAtMostSixteenAndKeepsThemForRead) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetAttributes(io, 0, 16, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);
  ASSERT_EQ(io->SetControl(io, EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE), EFI_SUCCESS);

  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  Transfer out = Write(io, twenty);
  EXPECT_EQ(out.status, EFI_TIMEOUT);
  EXPECT_EQ(out.size, 16u);
  // The write waits until data is back, not for each byte: the last ones are still
  // coming round the loop when it returns.
  platform().AdvanceTime(3 * Uart(0).CharTimeNs());
  Transfer back = Read(io, 16);
  EXPECT_EQ(back.status, EFI_SUCCESS);
  EXPECT_EQ(back.bytes, twenty.substr(0, 16));
  EXPECT_TRUE(Sent(0).empty()) << "nothing goes out on the line in loopback";

  Transfer small = Write(io, "hi");
  EXPECT_EQ(small.status, EFI_SUCCESS);
  platform().AdvanceTime(3 * Uart(0).CharTimeNs());
  EXPECT_EQ(Read(io, 2).bytes, "hi");

  // Sixteen is not above the limit: the whole write, and a success.
  Transfer sixteen = Write(io, twenty.substr(0, 16));
  EXPECT_EQ(sixteen.status, EFI_SUCCESS);
  EXPECT_EQ(sixteen.size, 16u);
}

TEST_P(SerialTransferTestForms, HardwareLoopbackTimesOutWhenTheByteDoesNotComeBack) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetControl(io, EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE), EFI_SUCCESS);
  // The mode stays on, but the chip's loop is opened behind the driver's back: the
  // first byte goes out on the line and never comes back.
  Uart(0).Write(host::uart::kMcr, Uart(0).Mcr() & ~host::uart::kMcrLoopback);
  const uint64_t before = NowUs();
  Transfer out = Write(io, "abc");
  EXPECT_EQ(out.status, EFI_TIMEOUT);
  EXPECT_EQ(out.size, 1u) << "the byte that did not come back counts as sent";
  // One wait budget of 100 ms, not three: the write gives up after "a" and does not try "b" or
  // "c".
  EXPECT_NEAR(static_cast<double>(NowUs() - before), 100000.0, 1000.0);
}

TEST_P(SerialTransferTestForms, SoftwareLoopbackUsesTheRingAndNotTheUart) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  // The receive depth is also the capacity of the software ring, so with 4 the six bytes below
  // leave "56" unaccepted.
  ASSERT_EQ(io->SetAttributes(io, 0, 4, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);
  ASSERT_EQ(io->SetControl(io, EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE), EFI_SUCCESS);
  // Counted after the setup calls, which may write registers, so the check at the end covers just
  // the transfers.
  const size_t writes = Uart(0).Writes().size();

  Transfer out = Write(io, "123456");
  EXPECT_EQ(out.status, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(out.size, 4u);
  Transfer in = Read(io, 6);
  EXPECT_EQ(in.status, EFI_TIMEOUT);
  EXPECT_EQ(in.bytes, "1234");
  Transfer none = Read(io, 1);
  EXPECT_EQ(none.status, EFI_TIMEOUT);
  EXPECT_EQ(none.size, 0u);

  // Round the ring: the order holds across the wrap.
  EXPECT_EQ(Write(io, "abc").status, EFI_SUCCESS);
  EXPECT_EQ(Read(io, 2).bytes, "ab");
  // "c" is still in the ring, so "def" fills it to exactly four. Ten bytes have then gone through
  // four slots, which forces the indices to wrap.
  EXPECT_EQ(Write(io, "def").status, EFI_SUCCESS);
  EXPECT_EQ(Read(io, 4).bytes, "cdef");

  EXPECT_EQ(Uart(0).Writes().size(), writes);
  EXPECT_TRUE(Sent(0).empty());
}

// A new receive depth empties the software loopback ring, as it clears the UART's
// FIFOs: nothing stale or out of order comes back.
TEST_P(SerialTransferTestForms, ANewReceiveDepthEmptiesTheSoftwareLoopbackRing) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetAttributes(io, 0, 4, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);
  ASSERT_EQ(io->SetControl(io, EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE), EFI_SUCCESS);
  EXPECT_EQ(Write(io, "abc").status, EFI_SUCCESS);
  EXPECT_EQ(Read(io, 1).bytes, "a");  // the ring now holds "bc" at slots 1 and 2

  // With a depth of 2 the valid slots are 0 and 1, so the "c" at slot 2 would lie outside the
  // ring; keeping the old contents and indices could not work.
  ASSERT_EQ(io->SetAttributes(io, 0, 2, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);
  EXPECT_EQ(Read(io, 2).size, 0u);
  EXPECT_EQ(Write(io, "xy").status, EFI_SUCCESS);
  EXPECT_EQ(Read(io, 2).bytes, "xy");
}

// Takes the line as its context, because an event notification is a plain function with no access
// to the test.
VOID EFIAPI GrantClearToSend(EFI_EVENT, VOID* line) { static_cast<host::SerialLine*>(line)->SetCts(true); }

TEST_P(SerialTransferTestForms, HardwareFlowControlRaisesRtsForTheWriteAndWaitsForCts) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetControl(io, EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE), EFI_SUCCESS);
  Line(0).SetCts(false);
  // The far end grants clear-to-send 30 ms into the write.
  EFI_EVENT timer = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, GrantClearToSend, &Line(0), &timer),
            EFI_SUCCESS);
  // Timer units are 100 ns, so 300000 is 30 ms. That is well inside one 100 ms wait, so the write
  // goes on once CTS arrives and the port does not latch.
  ASSERT_EQ(bs()->SetTimer(timer, TimerRelative, 300000), EFI_SUCCESS);

  const uint64_t before = NowUs();
  Transfer out = Write(io, "go");
  EXPECT_EQ(out.status, EFI_SUCCESS);
  EXPECT_EQ(out.size, 2u);
  EXPECT_GE(NowUs() - before, 30000u);
  EXPECT_EQ(Sent(0), "go");
  // Looks at the arrival time of the first byte, converted from ns to us. The total duration
  // checked above would not show whether a byte had slipped out early.
  EXPECT_GE(Line(0).Received().front().time_ns / 1000, before + 30000) << "nothing left before CTS";
  EXPECT_EQ(Uart(0).Mcr() & 0x03, 0x03);
  bs()->CloseEvent(timer);
}

// After the last byte a flow-controlled write takes RTS away once, so that the far end
// sees the end of the transfer, then raises DTR and RTS; without flow control RTS
// stays up throughout. Counts the MCR writes without RTS after the write's last
// byte, and checks that the last one raises both lines.
size_t RtsDropsAfterTheLastByte(SerialTransferTest& test, EFI_SERIAL_IO_PROTOCOL* io, bool flow_control) {
  EXPECT_EQ(io->SetControl(io, flow_control ? EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE : 0), EFI_SUCCESS);
  const auto& writes = test.Uart(0).Writes();
  const size_t first = writes.size();
  UINTN size = 2;
  char bytes[] = "go";
  EXPECT_EQ(io->Write(io, &size, bytes), EFI_SUCCESS);
  size_t last_byte = first;
  for (size_t i = first; i < writes.size(); ++i) {
    if (writes[i].offset == host::uart::kRbrThr && !writes[i].dlab) last_byte = i;
  }
  std::vector<uint8_t> mcr_after;
  for (size_t i = last_byte + 1; i < writes.size(); ++i) {
    if (writes[i].offset == host::uart::kMcr) mcr_after.push_back(writes[i].value & (host::uart::kMcrDtr | host::uart::kMcrRts));
  }
  EXPECT_FALSE(mcr_after.empty());
  if (!mcr_after.empty()) EXPECT_EQ(mcr_after.back(), host::uart::kMcrDtr | host::uart::kMcrRts);
  return static_cast<size_t>(
      std::count_if(mcr_after.begin(), mcr_after.end(), [](uint8_t mcr) { return (mcr & host::uart::kMcrRts) == 0; }));
}

TEST_P(SerialTransferTestForms, RtsDropsOnceAfterAFlowControlledWrite) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(RtsDropsAfterTheLastByte(*this, io, true), 1u);
}

TEST_P(SerialTransferTestForms, RtsStaysUpAfterAWriteWithoutFlowControl) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(RtsDropsAfterTheLastByte(*this, io, false), 0u);
}

// A notification that fires in the middle of a transfer and uses the same port.
struct Intruder {
  EFI_SERIAL_IO_PROTOCOL* io;
  // The statuses start as EFI_SUCCESS, so the EFI_TIMEOUT the tests expect has to come from the
  // refused calls.
  EFI_STATUS read_status = EFI_SUCCESS;
  UINTN read_size = 0;
  EFI_STATUS write_status = EFI_SUCCESS;
  UINTN write_size = 0;
  bool ran = false;

  // Static so that it can serve as an event notification; the object comes in through the context
  // pointer. It tries a Read and then a Write, so one firing tests both against the transfer in
  // progress.
  static VOID EFIAPI Notify(EFI_EVENT, VOID* context) {
    auto* self = static_cast<Intruder*>(context);
    self->ran = true;
    char buffer[8] = "INTRUDE";
    // The buffer is 8 bytes with its terminator; the write below sends the 7 letters without it.
    self->read_size = sizeof(buffer);
    self->read_status = self->io->Read(self->io, &self->read_size, buffer);
    self->write_size = 7;
    self->write_status = self->io->Write(self->io, &self->write_size, buffer);
  }
};

// Plain writes and flow-controlled ones, which take a path of their own.
TEST_P(SerialTransferTestForms, ATransferStartedDuringAnotherIsTurnedAway) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  for (const UINT32 control : {0u, static_cast<UINT32>(EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE)}) {
    SCOPED_TRACE(control == 0 ? "plain write" : "hardware flow control");
    ASSERT_EQ(io->SetControl(io, control), EFI_SUCCESS);
    Sent(0);
    Line(0).ClearReceived();
    Intruder intruder{io};
    EFI_EVENT timer = nullptr;
    ASSERT_EQ(bs()->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Intruder::Notify, &intruder, &timer),
              EFI_SUCCESS);
    ASSERT_EQ(bs()->SetTimer(timer, TimerRelative, 1000), EFI_SUCCESS);  // 100 us: during the write

    Transfer out = Write(io, "0123456789");
    ASSERT_TRUE(intruder.ran);
    EXPECT_EQ(intruder.read_status, EFI_TIMEOUT);
    EXPECT_EQ(intruder.read_size, 0u);
    EXPECT_EQ(intruder.write_status, EFI_TIMEOUT);
    EXPECT_EQ(intruder.write_size, 7u) << "a caller that advances by the count moves past the refused bytes";
    EXPECT_EQ(out.status, EFI_SUCCESS);
    EXPECT_EQ(Sent(0), "0123456789");

    // Once the write is over, the port takes transfers again.
    EXPECT_EQ(Write(io, "!").status, EFI_SUCCESS);
    bs()->CloseEvent(timer);
  }
}

// The UART's registers, with a notification that fires at the first read of the
// receive buffer, as a timer interrupt may at any register access.
class NotifyOnReceiveRead final : public host::BusDevice {
 public:
  // Keeps references and owns nothing, so the UART and the intruder must outlive this object.
  NotifyOnReceiveRead(host::Uart16550& uart, Intruder& intruder) : uart_(uart), intruder_(intruder) {}
  uint8_t Read(uint64_t offset) override {
    const uint8_t value = uart_.Read(offset);
    // The byte has already left the UART but the driver has not received it yet, so a nested Read
    // that got through would disturb the order. Notify sets ran before it touches the port, so a
    // further read of this register cannot start it again.
    if (offset == host::uart::kRbrThr && !intruder_.ran) Intruder::Notify(nullptr, &intruder_);
    return value;
  }
  void Write(uint64_t offset, uint8_t value) override { uart_.Write(offset, value); }

 private:
  host::Uart16550& uart_;
  Intruder& intruder_;
};

TEST_P(SerialTransferTestForms, ATransferStartedDuringAReadIsTurnedAway) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetAttributes(io, 0, 16, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);
  Line(0).Send("abcd");
  Intruder intruder{io};
  NotifyOnReceiveRead hooked(Uart(0), intruder);
  // The hook takes over the UART's port range, so the UART is unmapped first. It forwards to the
  // same UART object, and the four bytes already received stay available.
  platform().Bus().Unmap(&Uart(0));
  platform().Bus().Map(host::AddressSpace::Io, 0x3F8, host::uart::kRegisterCount, &hooked);

  Transfer in = Read(io, 4);
  ASSERT_TRUE(intruder.ran);
  EXPECT_EQ(intruder.read_status, EFI_TIMEOUT);
  EXPECT_EQ(intruder.read_size, 0u);
  EXPECT_EQ(intruder.write_status, EFI_TIMEOUT);
  EXPECT_EQ(intruder.write_size, 7u);
  EXPECT_EQ(in.status, EFI_SUCCESS);
  EXPECT_EQ(in.bytes, "abcd") << "the interrupted read keeps every byte";

  // The hook is a local object, so the bus must let go of it before the test ends; the UART is
  // mapped again for the checks below and for teardown.
  platform().Bus().Unmap(&hooked);
  platform().Bus().Map(host::AddressSpace::Io, 0x3F8, host::uart::kRegisterCount, &Uart(0));
  EXPECT_TRUE(Sent(0).empty()) << "the refused write sent nothing";
  // The intruder's refused calls must not leave the port marked as busy, or this write would be
  // turned away too.
  EXPECT_EQ(Write(io, "!").status, EFI_SUCCESS);
  EXPECT_EQ(Sent(0), "!");
}

TEST_P(SerialTransferTestForms, TheLoopbackClampHoldsForAWriteTurnedAway) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetControl(io, EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE), EFI_SUCCESS);
  // Setting the flag by hand gives the state of a transfer in progress without needing an event to
  // fire at the right moment.
  Record(io)->Busy = 1;  // as while another transfer runs
  Transfer out = Write(io, std::string(20, 'x'));
  EXPECT_EQ(out.status, EFI_TIMEOUT);
  // Twenty is cut to sixteen before the busy check answers. A caller that advances by the count
  // thus moves on by 16, as it would after a loopback write that ran.
  EXPECT_EQ(out.size, 16u);
  // No transfer is running that would clear the flag at its end, so the test does it before
  // teardown.
  Record(io)->Busy = 0;
}

}  // namespace
