// Control signals and modes, what GetControl reads back, and Reset.
#include <gtest/gtest.h>

#include "tests/serial/serial_port_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// Gives the control tests one way to read the port's control bits, on top of the bound port that
// the base fixture supplies.
class SerialControlTest : public BoundPortTest {
 protected:
  // A failed GetControl is reported through EXPECT, not ASSERT, because a fatal assertion cannot
  // be used in a function that returns a value. The test then goes on with whatever control holds.
  UINT32 Control() {
    UINT32 control = 0;
    EXPECT_EQ(io_->GetControl(io_, &control), EFI_SUCCESS);
    return control;
  }

};

// The modem inputs of a terminal on a null-modem cable: CTS, DSR and DCD.
constexpr UINT32 kTerminalInputs = EFI_SERIAL_CLEAR_TO_SEND | EFI_SERIAL_DATA_SET_READY | EFI_SERIAL_CARRIER_DETECT;
// Both bits are set only when no received byte is unread and no byte is waiting to go out.
constexpr UINT32 kIdleBuffers = EFI_SERIAL_INPUT_BUFFER_EMPTY | EFI_SERIAL_OUTPUT_BUFFER_EMPTY;

struct RefusedControl {
  const char* name;
  UINT32 control;
};

class RefusedControls : public SerialControlTest, public ::testing::WithParamInterface<RefusedControl> {};

TEST_P(RefusedControls, AreUnsupportedAndWriteNothing) {
  // The count is taken after setup, so the register writes made there do not matter. Any write
  // during the refused call would raise it.
  const size_t writes = Uart(0).Writes().size();
  EXPECT_EQ(io_->SetControl(io_, GetParam().control), EFI_UNSUPPORTED);
  EXPECT_EQ(Uart(0).Writes().size(), writes);
  EXPECT_EQ(io_->Mode->ControlMask, 0u);
}

// The last row joins DTR and RTS (0x0003), which are settable, with the read-only
// input-buffer-empty bit (0x0100). One bad bit must refuse the whole call, with the good bits not
// applied either.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedControls,
                         ::testing::Values(RefusedControl{"Bit8000", 0x8000},
                                           RefusedControl{"ClearToSendIsAnInput", EFI_SERIAL_CLEAR_TO_SEND},
                                           RefusedControl{"BufferStateIsReadOnly", EFI_SERIAL_OUTPUT_BUFFER_EMPTY},
                                           RefusedControl{"GoodBitsWithABadOne", 0x0003 | 0x0100}), RowName());

using SerialControlTestForms = BothForms<SerialControlTest>;
INSTANTIATE_BOTH_FORMS(SerialControlTestForms);

TEST_P(SerialControlTestForms, DtrAndRtsAreReadBackFromTheUartNotFromTheMask) {
  ASSERT_EQ(io_->SetControl(io_, EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND), EFI_SUCCESS);
  // 0x13 selects DTR, RTS and the loopback bit, so 0x03 also proves that loopback is off.
  EXPECT_EQ(Uart(0).Mcr() & 0x13, 0x03);
  EXPECT_EQ(io_->Mode->ControlMask, 0u);
  EXPECT_EQ(Control(), 0x0003 | kTerminalInputs | kIdleBuffers);

  // SetControl replaces the signals and does not add to them: leaving RTS out drops it, and the
  // read-back goes from 0x3B3 to 0x3B1.
  ASSERT_EQ(io_->SetControl(io_, EFI_SERIAL_DATA_TERMINAL_READY), EFI_SUCCESS);
  EXPECT_EQ(Control(), 0x0001 | kTerminalInputs | kIdleBuffers);
}

TEST_P(SerialControlTestForms, HardwareLoopbackWinsOverSoftwareLoopback) {
  // 0x3000 asks for hardware loopback (0x1000) and software loopback (0x2000) together. Only
  // 0x1000 may remain in the mask.
  ASSERT_EQ(io_->SetControl(io_, 0x3000), EFI_SUCCESS);
  EXPECT_TRUE(Uart(0).Loopback());
  EXPECT_EQ(io_->Mode->ControlMask, EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE);
  EXPECT_EQ(Control() & 0xF000, EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE);

  ASSERT_EQ(io_->SetControl(io_, EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE | EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE),
            EFI_SUCCESS);
  // The new call leaves out the hardware bit, so the UART must leave loopback. Software loopback
  // and flow control, 0x2000 | 0x4000, are then both kept.
  EXPECT_FALSE(Uart(0).Loopback());
  EXPECT_EQ(io_->Mode->ControlMask, 0x6000u);
  EXPECT_EQ(Control() & 0xF000, 0x6000u);
}

TEST_P(SerialControlTestForms, SetControlKeepsOut1AndOut2) {
  ASSERT_EQ(io_->SetControl(io_, 0), EFI_SUCCESS);
  const uint8_t before = Uart(0).Mcr();
  Uart(0).Write(host::uart::kMcr, before | host::uart::kMcrOut1 | host::uart::kMcrOut2);
  ASSERT_EQ(io_->SetControl(io_, EFI_SERIAL_REQUEST_TO_SEND), EFI_SUCCESS);
  // SetControl may change only the bits in 0x13. OUT1 and OUT2 must come through as they were
  // written directly to the register.
  EXPECT_EQ(Uart(0).Mcr(), (before & ~0x13) | host::uart::kMcrOut1 | host::uart::kMcrOut2 | host::uart::kMcrRts);
}

TEST_P(SerialControlTestForms, GetControlFollowsTheModemLinesAndTheReceiver) {
  ASSERT_EQ(io_->SetControl(io_, 0), EFI_SUCCESS);
  Line(0).SetModemLines({.cts = false, .dsr = true, .ri = true, .dcd = false});
  Line(0).Send("x");
  // The comparison is exact: DTR and RTS were cleared above, CTS and DCD are off, and the unread
  // byte keeps the input-empty bit out. That leaves 0x20 | 0x40 | 0x200 = 0x260.
  EXPECT_EQ(Control(), EFI_SERIAL_DATA_SET_READY | EFI_SERIAL_RING_INDICATE | EFI_SERIAL_OUTPUT_BUFFER_EMPTY);
  EXPECT_EQ(Read(io_, 1).bytes, "x");
  EXPECT_EQ(Control() & EFI_SERIAL_INPUT_BUFFER_EMPTY, EFI_SERIAL_INPUT_BUFFER_EMPTY);
}

// While the transmitter holds a byte the output buffer is not empty.
TEST_P(SerialControlTestForms, GetControlSeesAByteWaitingToGoOut) {
  Uart(0).SetTransmitterStuck(true);
  UINTN size = 2;
  char bytes[] = "ab";
  io_->Write(io_, &size, bytes);
  EXPECT_EQ(Control() & EFI_SERIAL_OUTPUT_BUFFER_EMPTY, 0u);
  Uart(0).SetTransmitterStuck(false);
  // Time has to pass after the transmitter is released, since held bytes leave at line speed. Four
  // character times cover the two bytes.
  platform().AdvanceTime(4 * Uart(0).CharTimeNs());
  EXPECT_EQ(Control() & EFI_SERIAL_OUTPUT_BUFFER_EMPTY, EFI_SERIAL_OUTPUT_BUFFER_EMPTY);
}

TEST_P(SerialControlTestForms, AnOverrunSeenByGetControlFailsTheNextRead) {
  Line(0).Send("abc");  // three bytes into a receiver that holds one
  // Reading a 16550's line status clears its overrun flag, so the error must be remembered here
  // for the next Read to report it.
  Control();
  Transfer in = Read(io_, 8);
  EXPECT_EQ(in.status, EFI_DEVICE_ERROR);
  EXPECT_EQ(in.size, 0u);
}

TEST_P(SerialControlTestForms, ResetQuietsTheUartAndRaisesOnlyDtr) {
  ASSERT_EQ(io_->SetControl(io_, EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND |
                                     EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE),
            EFI_SUCCESS);
  // Interrupt enables, OUT1, OUT2 and an unread byte give Reset something to clear, so the checks
  // below cannot pass on an idle port.
  Uart(0).Write(host::uart::kIer, 0x0F);
  Uart(0).Write(host::uart::kMcr, Uart(0).Mcr() | host::uart::kMcrOut1 | host::uart::kMcrOut2);
  Line(0).Send("z");

  ASSERT_EQ(io_->Reset(io_), EFI_SUCCESS);
  EXPECT_EQ(Uart(0).Ier() & 0x0F, 0);
  // Exact equality means RTS, OUT1 and OUT2 all drop, whereas SetControl keeps the two OUT bits.
  EXPECT_EQ(Uart(0).Mcr(), host::uart::kMcrDtr);
  EXPECT_EQ(Uart(0).Scr(), 0);
  // 0x03 is eight data bits, no parity and one stop bit, with the divisor latch closed.
  EXPECT_EQ(Uart(0).Lcr(), 0x03);
  EXPECT_EQ(io_->Mode->ControlMask, EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE) << "the modes survive";
  EXPECT_EQ(Uart(0).ReceiverCount(), 0u) << "the receiver is emptied";
  // With the settings unchanged, SetAttributes writes nothing, so the FIFO that
  // Reset enabled on this 16550A stays on.
  EXPECT_EQ(Uart(0).LastFcr(), 0x07);
  EXPECT_TRUE(Uart(0).FifoEnabled());
}

TEST_P(SerialControlTestForms, ResetEmptiesTheSoftwareLoopbackRing) {
  ASSERT_EQ(io_->SetControl(io_, EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE), EFI_SUCCESS);
  ASSERT_EQ(Write(io_, "q").status, EFI_SUCCESS);
  ASSERT_EQ(io_->Reset(io_), EFI_SUCCESS);
  EXPECT_EQ(io_->Mode->ControlMask, EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE);
  // Without the clearing, this read would return the looped "q".
  Transfer in = Read(io_, 1);
  EXPECT_EQ(in.status, EFI_TIMEOUT);
  EXPECT_EQ(in.size, 0u);
  EXPECT_EQ(Record(io_)->LoopbackRing[0], 0) << "the ring's bytes are cleared too";
}

struct ResetRateCase {
  const char* name;
  UINT64 set;
  UINT64 after_reset;
};

class ResetRates : public SerialControlTest, public ::testing::WithParamInterface<ResetRateCase> {};

// Reset passes the rate the divisor produced back through the rounding, so an
// inexact rate comes back one table step lower.
TEST_P(ResetRates, PassTheProducedRateBackThroughTheRounding) {
  ASSERT_EQ(io_->SetAttributes(io_, GetParam().set, 0, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);
  ASSERT_EQ(io_->Reset(io_), EFI_SUCCESS);
  EXPECT_EQ(io_->Mode->BaudRate, GetParam().after_reset);
  EXPECT_EQ(Uart(0).BaudRate(), GetParam().after_reset);
}

// Setting 110 produces 109, which rounds down to 75. Setting 134 steps down to 110, whose divisor
// again gives 109, so 109 is expected and not 110.
INSTANTIATE_TEST_SUITE_P(Cases, ResetRates,
                         ::testing::Values(ResetRateCase{"From110", 110, 75}, ResetRateCase{"From134", 134, 109},
                                           ResetRateCase{"From2000", 2000, 1800},
                                           ResetRateCase{"Exact9600Stays", 9600, 9600}), RowName());

// Reset goes through the interface's members, so a consumer that wrapped them sees
// the calls.
UINT32 gControlSeen = 0xFFFFFFFF;
EFI_STATUS EFIAPI FailingSetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32 Control) {
  gControlSeen = Control;
  return EFI_UNSUPPORTED;
}

TEST_P(SerialControlTestForms, ResetCallsTheMembersInTheInterface) {
  ASSERT_EQ(io_->SetControl(io_, EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE), EFI_SUCCESS);
  const auto real = io_->SetControl;
  io_->SetControl = FailingSetControl;
  // The replacement returns EFI_UNSUPPORTED, yet Reset must report EFI_DEVICE_ERROR, so the
  // member's own status is not passed through.
  EXPECT_EQ(io_->Reset(io_), EFI_DEVICE_ERROR);
  EXPECT_EQ(gControlSeen, EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE);
  io_->SetControl = real;
}

}  // namespace
