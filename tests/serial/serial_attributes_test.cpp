// Line settings: the defaults a new port gets, the rounding of requested rates to
// the rate table, the checks, the shortcut for unchanged settings, the FIFO depth and
// the device path that follows the settings.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/serial/serial_port_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// Gives the tests one bound port and ways to change and inspect it. After a call to Set they
// compare the UART's registers, the port's Mode and the node from ChildUartNode, which have to
// agree.
class SerialAttributesTest : public SerialPortTest {
 protected:
  EFI_SERIAL_IO_PROTOCOL* BindPort(host::UartKind kind = host::UartKind::Uart16550A) {
    BuildMachine({Com1(kind)});
    return Bind(0);
  }
  // An argument left at 0 or at a Default* value leaves that setting to the driver, so a test
  // names just the values it is about.
  static EFI_STATUS Set(EFI_SERIAL_IO_PROTOCOL* io, UINT64 baud, UINT32 depth = 0, UINT32 timeout = 0,
                        EFI_PARITY_TYPE parity = DefaultParity, UINT8 data_bits = 0,
                        EFI_STOP_BITS_TYPE stop_bits = DefaultStopBits) {
    return io->SetAttributes(io, baud, depth, timeout, parity, data_bits, stop_bits);
  }
  // Reads the path installed at the moment of the call, so a call after Set sees the new node. It
  // needs a bound child whose path has its serial tail.
  UART_DEVICE_PATH ChildUartNode() {
    std::vector<uint8_t> path = ChildPath(0);
    UART_DEVICE_PATH node;
    // The position is counted back from the end: 4 bytes of end node, the flow-control node, then
    // the UART node. The part in front varies in length with the kind of port. Copying with memcpy
    // avoids reading the node's wider fields at unaligned addresses.
    std::memcpy(&node, path.data() + path.size() - 4 - sizeof(UART_FLOW_CONTROL_DEVICE_PATH) - sizeof(node),
                sizeof(node));
    return node;
  }
};

using SerialAttributesTestForms = BothForms<SerialAttributesTest>;
INSTANTIATE_BOTH_FORMS(SerialAttributesTestForms);

TEST_P(SerialAttributesTestForms, ANewPortRunsAt115200EightNoneOne) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  // The line rate is 115200 divided by the divisor, so 1 gives 115200 and 12 would give 9600. The
  // rate tables below rest on the same relation.
  EXPECT_EQ(Uart(0).Divisor(), 1);
  EXPECT_EQ(Uart(0).Lcr(), 0x03) << "8 data bits, no parity, one stop bit, divisor latch closed";
  // Bit 0 of the FIFO control register enables the FIFO, and 0xFE has it clear. This chip's FIFO
  // works, so it is the driver that leaves it off, in agreement with the receive depth of 1 in
  // Mode.
  EXPECT_EQ(Uart(0).LastFcr(), 0xFE);
  EXPECT_FALSE(Uart(0).FifoEnabled());

  const EFI_SERIAL_IO_MODE& mode = *io->Mode;
  EXPECT_EQ(mode.BaudRate, 115200u);
  EXPECT_EQ(mode.ReceiveFifoDepth, 1u);
  EXPECT_EQ(mode.Timeout, 1000000u);
  EXPECT_EQ(mode.Parity, static_cast<UINT32>(NoParity));
  EXPECT_EQ(mode.DataBits, 8u);
  EXPECT_EQ(mode.StopBits, static_cast<UINT32>(OneStopBit));
  EXPECT_EQ(mode.ControlMask, 0u);
  EXPECT_EQ(io->Revision, EFI_SERIAL_IO_PROTOCOL_REVISION);
}

// One requested rate and its expected outcome. The produced rate has its own field because a
// whole-number divisor cannot hit some table rates: a request for 110 gets divisor 1048, which
// gives 109.
struct RateCase {
  const char* name;
  UINT64 requested;
  UINT64 mode_rate;  // what Mode reports: the rate the divisor produces
  uint16_t divisor;
};

class BaudRateRounding : public SerialAttributesTest, public ::testing::WithParamInterface<RateCase> {};

// A request of 14400 lies between the table rates 9600 and 19200, so 9600 is taken, with divisor
// 115200 / 9600 = 12. Mode, the divisor latch, the UART's own rate and the child's UART node must
// then tell the same story.
TEST_P(BaudRateRounding, ProgramsTheTableRateBelowTheRequest) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(Set(io, GetParam().requested), EFI_SUCCESS);
  EXPECT_EQ(io->Mode->BaudRate, GetParam().mode_rate);
  EXPECT_EQ(Uart(0).Divisor(), GetParam().divisor);
  EXPECT_EQ(Uart(0).BaudRate(), GetParam().mode_rate);
  EXPECT_EQ(ChildUartNode().BaudRate, GetParam().mode_rate);
}

// A divisor that does not come out even is rounded up, so the line runs slightly slow and not
// fast: 115200 / 110 = 1047.3 becomes 1048, and 115200 / 1048 = 109.9 is reported as 109. Likewise
// 134 gives 860 and 133, and 2000 gives 58 and 1986. The rows at 115199 and 115201 check both
// sides of a table rate.
INSTANTIATE_TEST_SUITE_P(Cases, BaudRateRounding,
                         ::testing::Values(RateCase{.name = "Lowest", .requested = 50, .mode_rate = 50,
                                                    .divisor = 2304}, RateCase{.name = "JustAboveLowest",
                                                                                      .requested = 51,
                                                                                      .mode_rate = 50,
                                                                                      .divisor = 2304},
                                           RateCase{.name = "Between75And110", .requested = 100, .mode_rate = 75,
                                                    .divisor = 1536},
                                           RateCase{.name = "Between9600And19200", .requested = 14400,
                                                    .mode_rate = 9600, .divisor = 12},
                                           RateCase{.name = "Between38400And57600", .requested = 56000,
                                                    .mode_rate = 38400, .divisor = 3},
                                           RateCase{.name = "JustBelow115200", .requested = 115199,
                                                    .mode_rate = 57600, .divisor = 2},
                                           RateCase{.name = "JustAbove115200", .requested = 115201,
                                                    .mode_rate = 115200, .divisor = 1},
                                           RateCase{.name = "TopOfTable", .requested = 230400, .mode_rate = 115200,
                                                    .divisor = 1},
                                           RateCase{.name = "FarAboveTable", .requested = 1000000,
                                                    .mode_rate = 115200, .divisor = 1},
                                           RateCase{.name = "Rate110IsNotExact", .requested = 110, .mode_rate = 109,
                                                    .divisor = 1048},
                                           RateCase{.name = "Rate134IsNotExact", .requested = 134, .mode_rate = 133,
                                                    .divisor = 860},
                                           RateCase{.name = "Rate2000IsNotExact", .requested = 2000,
                                                    .mode_rate = 1986, .divisor = 58}), RowName());

// Every rate of the table, in its order, with the divisor it gets and the rate that
// divisor produces: all exact but 110, 134 and 2000; 230400 is capped at 115200.
TEST_P(SerialAttributesTestForms, EveryTableRateGetsItsDivisor) {
  struct TableRate {
    UINT64 rate;
    uint16_t divisor;
    UINT64 produced;
  };
  // Rows must stay in ascending order with no table rate left out, because the loop takes the next
  // row's rate as the end of the current row's range.
  constexpr TableRate kTable[] = {
      {50, 2304, 50},     {75, 1536, 75},       {110, 1048, 109},     {134, 860, 133},   {150, 768, 150},
      {300, 384, 300},    {600, 192, 600},      {1200, 96, 1200},     {1800, 64, 1800},  {2000, 58, 1986},
      {2400, 48, 2400},   {3600, 32, 3600},     {4800, 24, 4800},     {7200, 16, 7200},  {9600, 12, 9600},
      {19200, 6, 19200},  {38400, 3, 38400},    {57600, 2, 57600},    {115200, 1, 115200}, {230400, 1, 115200},
  };
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  constexpr size_t kRows = sizeof(kTable) / sizeof(kTable[0]);
  for (size_t i = 0; i < kRows; ++i) {
    SCOPED_TRACE(kTable[i].rate);
    ASSERT_EQ(Set(io, kTable[i].rate), EFI_SUCCESS);
    EXPECT_EQ(Uart(0).Divisor(), kTable[i].divisor);
    EXPECT_EQ(io->Mode->BaudRate, kTable[i].produced);
    // Anything up to the next table rate rounds down to this one.
    const UINT64 just_below_next = i + 1 < kRows ? kTable[i + 1].rate - 1 : 1000000;
    // For the 9600 row this asks for 19199, and the divisor must remain 12. The last row has no
    // successor, so a rate far above the table is used there.
    ASSERT_EQ(Set(io, just_below_next), EFI_SUCCESS);
    EXPECT_EQ(Uart(0).Divisor(), kTable[i].divisor);
  }
}

struct RepeatCase {
  const char* name;
  UINT64 rate;
  bool reprogrammed;
};

class RepeatedSettings : public SerialAttributesTest, public ::testing::WithParamInterface<RepeatCase> {};

// The shortcut compares with the UART node, which holds the rate produced; a rate
// the divisor cannot produce exactly is therefore programmed again every time.
TEST_P(RepeatedSettings, AreOnlyWrittenAgainWhenTheRateIsNotExact) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(Set(io, GetParam().rate), EFI_SUCCESS);
  // Taken after the first call, which may program the UART, so that a later difference comes from
  // the second call alone.
  const size_t writes = Uart(0).Writes().size();
  EXPECT_EQ(Set(io, GetParam().rate), EFI_SUCCESS);
  // After 9600 the node holds 9600, the repeated request matches it and nothing is written. After
  // 110 the node holds 109, which differs from the table rate 110, so the registers are written
  // again.
  EXPECT_EQ(Uart(0).Writes().size() != writes, GetParam().reprogrammed);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatedSettings,
                         ::testing::Values(RepeatCase{"Exact9600", 9600, false}, RepeatCase{"Exact115200", 115200, false},
                                           RepeatCase{"Inexact110", 110, true}, RepeatCase{"Inexact134", 134, true},
                                           RepeatCase{"Inexact2000", 2000, true}), RowName());

struct InvalidCase {
  const char* name;
  host::UartKind kind;
  UINT64 baud;
  UINT32 depth;
  UINT32 timeout;
  EFI_PARITY_TYPE parity;
  UINT8 data_bits;
  EFI_STOP_BITS_TYPE stop_bits;
};

class InvalidSettings : public SerialAttributesTest, public ::testing::WithParamInterface<InvalidCase> {};

// Validation has to finish before the first side effect. Counting register writes also catches a
// value that was written and then put back, which comparing the final registers would miss.
TEST_P(InvalidSettings, AreRefusedWithoutTouchingTheUart) {
  const InvalidCase& c = GetParam();
  EFI_SERIAL_IO_PROTOCOL* io = BindPort(c.kind);
  ASSERT_NE(io, nullptr);
  const size_t writes = Uart(0).Writes().size();
  // This must be a copy. Mode is updated in place, so a reference would end up being compared with
  // itself.
  const EFI_SERIAL_IO_MODE before = *io->Mode;
  EXPECT_EQ(Set(io, c.baud, c.depth, c.timeout, c.parity, c.data_bits, c.stop_bits), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Uart(0).Writes().size(), writes);
  EXPECT_EQ(std::memcmp(&before, io->Mode, sizeof(before)), 0);
}

constexpr auto k16550A = host::UartKind::Uart16550A;
constexpr auto k16450 = host::UartKind::Uart16450;

// Several rows sit one step outside a limit: rate 49 below 50, depth 17 above 16, timeout
// 100000001 above 100000000. Parity 6 and stop bits 4 follow the last enumerators. Nine and four
// data bits are tried on a 16450 so that the FIFO rule plays no part. Six bits are valid on that
// chip, so with one and a half stop bits it is the combination that is refused; five data bits
// would allow it.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidSettings,
    ::testing::Values(InvalidCase{.name = "RateBelow50", .kind = k16550A, .baud = 49, .depth = 0, .timeout = 0,
                                  .parity = DefaultParity, .data_bits = 0, .stop_bits = DefaultStopBits},
                      InvalidCase{.name = "Depth17", .kind = k16550A, .baud = 0, .depth = 17, .timeout = 0,
                                  .parity = DefaultParity, .data_bits = 0, .stop_bits = DefaultStopBits},
                      InvalidCase{.name = "TimeoutTooLong", .kind = k16550A, .baud = 0, .depth = 0,
                                  .timeout = 100000001, .parity = DefaultParity, .data_bits = 0,
                                  .stop_bits = DefaultStopBits},
                      InvalidCase{.name = "Parity6", .kind = k16550A, .baud = 0, .depth = 0, .timeout = 0,
                                  .parity = static_cast<EFI_PARITY_TYPE>(6), .data_bits = 0,
                                  .stop_bits = DefaultStopBits},
                      InvalidCase{.name = "StopBits4", .kind = k16550A, .baud = 0, .depth = 0, .timeout = 0,
                                  .parity = DefaultParity, .data_bits = 0,
                                  .stop_bits = static_cast<EFI_STOP_BITS_TYPE>(4)},
                      InvalidCase{.name = "NineDataBits", .kind = k16450, .baud = 0, .depth = 0, .timeout = 0,
                                  .parity = DefaultParity, .data_bits = 9, .stop_bits = DefaultStopBits},
                      InvalidCase{.name = "FourDataBits", .kind = k16450, .baud = 0, .depth = 0, .timeout = 0,
                                  .parity = DefaultParity, .data_bits = 4, .stop_bits = DefaultStopBits},
                      InvalidCase{.name = "SixDataBitsWithWorkingFifo", .kind = k16550A, .baud = 0, .depth = 0,
                                  .timeout = 0, .parity = DefaultParity, .data_bits = 6, .stop_bits = DefaultStopBits},
                      InvalidCase{.name = "SixDataBitsWithOneAndAHalfStopBits", .kind = k16450, .baud = 0, .depth = 0,
                                  .timeout = 0, .parity = DefaultParity, .data_bits = 6, .stop_bits = OneFiveStopBits},
                      InvalidCase{.name = "EightDataBitsWithOneAndAHalfStopBits", .kind = k16550A, .baud = 0,
                                  .depth = 0, .timeout = 0, .parity = DefaultParity, .data_bits = 8,
                                  .stop_bits = OneFiveStopBits}), RowName());

// The bounds themselves are valid: one microsecond and a hundred seconds.
TEST_F(SerialAttributesTest, TimeoutsAtTheBoundsAreTaken) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort(k16550A);
  ASSERT_NE(io, nullptr);
  // The second round changes nothing but the timeout, so Mode must take a new timeout even when
  // rate and format match the current ones.
  for (const UINT32 timeout : {1u, 100000000u}) {
    ASSERT_EQ(Set(io, 9600, 0, timeout, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS) << timeout;
    EXPECT_EQ(io->Mode->Timeout, timeout);
  }
}

// In lcr, bits 1:0 hold the number of data bits less five, bit 2 asks for more than one stop bit,
// bit 3 turns parity on, bit 4 makes it even and bit 5 fixes its level.
struct FormatCase {
  const char* name;
  host::UartKind kind;
  EFI_PARITY_TYPE parity;
  UINT8 data_bits;
  EFI_STOP_BITS_TYPE stop_bits;
  uint8_t lcr;
};

class WordFormats : public SerialAttributesTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(WordFormats, AreProgrammedIntoTheLineControlRegister) {
  const FormatCase& c = GetParam();
  EFI_SERIAL_IO_PROTOCOL* io = BindPort(c.kind);
  ASSERT_NE(io, nullptr);
  // A rate other than the initial 115200 makes the request differ from the current settings
  // whatever the row's format is, so the shortcut for unchanged settings cannot apply.
  ASSERT_EQ(Set(io, 9600, 0, 0, c.parity, c.data_bits, c.stop_bits), EFI_SUCCESS);
  EXPECT_EQ(Uart(0).Lcr(), c.lcr);
  EXPECT_EQ(io->Mode->Parity, static_cast<UINT32>(c.parity));
  EXPECT_EQ(io->Mode->DataBits, c.data_bits);
  EXPECT_EQ(io->Mode->StopBits, static_cast<UINT32>(c.stop_bits));
  UART_DEVICE_PATH node = ChildUartNode();
  EXPECT_EQ(node.Parity, c.parity);
  EXPECT_EQ(node.DataBits, c.data_bits);
  EXPECT_EQ(node.StopBits, c.stop_bits);
}

// Even7 is 0x1A: 0x02 for seven bits, 0x08 for parity and 0x10 for even. Mark and space add 0x20
// to odd and even parity, so 0x0B becomes 0x2B and 0x1B becomes 0x3B. Bit 2 depends on the word
// length: 0x07 means two stop bits with eight data bits, while 0x04 means one and a half with
// five.
INSTANTIATE_TEST_SUITE_P(Cases, WordFormats,
                         ::testing::Values(FormatCase{.name = "Even7", .kind = k16550A, .parity = EvenParity,
                                                      .data_bits = 7, .stop_bits = OneStopBit, .lcr = 0x1A},
                                           FormatCase{.name = "Odd8", .kind = k16550A, .parity = OddParity,
                                                      .data_bits = 8, .stop_bits = OneStopBit, .lcr = 0x0B},
                                           FormatCase{.name = "Mark8", .kind = k16550A, .parity = MarkParity,
                                                      .data_bits = 8, .stop_bits = OneStopBit, .lcr = 0x2B},
                                           FormatCase{.name = "Space8", .kind = k16550A, .parity = SpaceParity,
                                                      .data_bits = 8, .stop_bits = OneStopBit, .lcr = 0x3B},
                                           FormatCase{.name = "TwoStopBits", .kind = k16550A, .parity = NoParity,
                                                      .data_bits = 8, .stop_bits = TwoStopBits, .lcr = 0x07},
                                           FormatCase{.name = "SixBitsWithoutWorkingFifo", .kind = k16450,
                                                      .parity = NoParity, .data_bits = 6, .stop_bits = OneStopBit,
                                                      .lcr = 0x01},
                                           FormatCase{.name = "FiveBitsOneAndAHalfStop", .kind = k16450,
                                                      .parity = NoParity, .data_bits = 5,
                                                      .stop_bits = OneFiveStopBits, .lcr = 0x04}), RowName());

struct FifoCase {
  const char* name;
  host::UartKind kind;
  UINT32 depth;
  uint8_t fcr;
  bool enabled;
};

class ReceiveFifoDepths : public SerialAttributesTest, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(ReceiveFifoDepths, TurnTheFifoOnOnlyWhereItWorks) {
  const FifoCase& c = GetParam();
  EFI_SERIAL_IO_PROTOCOL* io = BindPort(c.kind);
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(Set(io, 0, c.depth), EFI_SUCCESS);
  EXPECT_EQ(Uart(0).LastFcr(), c.fcr);
  EXPECT_EQ(Uart(0).FifoEnabled(), c.enabled);
  // Mode repeats the requested depth even where the FIFO stays off: 16 on the 16550 and 8 on the
  // 16450. It therefore does not tell a caller whether the FIFO is in use.
  EXPECT_EQ(io->Mode->ReceiveFifoDepth, c.depth);
}

// 0x07 enables the FIFO with bit 0 and clears its receive and transmit sides with bits 1 and 2. In
// 0xFE the enable bit is clear. A 16550 has a FIFO that cannot be relied on, so it gets the same
// value as the 16450, which has none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveFifoDepths,
    ::testing::Values(FifoCase{.name = "WorkingFifo", .kind = host::UartKind::Uart16550A, .depth = 16, .fcr = 0x07,
                               .enabled = true},
                      FifoCase{.name = "BrokenFifo", .kind = host::UartKind::Uart16550, .depth = 16, .fcr = 0xFE,
                               .enabled = false},
                      FifoCase{.name = "NoFifo", .kind = host::UartKind::Uart16450, .depth = 8, .fcr = 0xFE,
                               .enabled = false}), RowName());

TEST_P(SerialAttributesTestForms, NewSettingsReplaceTheChildsDevicePath) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  // Kept for its address alone. Set frees the block, so it must not be read afterwards.
  const VOID* old_path = platform().InterfaceOn(SerialChild(0), gEfiDevicePathProtocolGuid);
  ASSERT_EQ(Set(io, 9600, 0, 0, EvenParity, 7, TwoStopBits), EFI_SUCCESS);
  EXPECT_NE(platform().InterfaceOn(SerialChild(0), gEfiDevicePathProtocolGuid), old_path);
  EXPECT_FALSE(platform().FindBlock(old_path).has_value()) << "the old path is freed";
  UART_DEVICE_PATH node = ChildUartNode();
  EXPECT_EQ(node.BaudRate, 9600u);
  EXPECT_EQ(node.Parity, EvenParity);
  EXPECT_EQ(node.DataBits, 7);
  EXPECT_EQ(node.StopBits, TwoStopBits);
  // The record has to follow the installed path; with the old pointer the driver would go on using
  // a freed block.
  EXPECT_EQ(Record(io)->DevicePath, platform().InterfaceOn(SerialChild(0), gEfiDevicePathProtocolGuid));
}

// The UART is programmed before the path is built, so a failed allocation comes too late to hold
// back the new line settings. Here the error means that the path is out of date, not that the
// request had no effect.
TEST_P(SerialAttributesTestForms, WithoutPoolForThePathTheUartIsSetButThePathKept) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  const VOID* old_path = platform().InterfaceOn(SerialChild(0), gEfiDevicePathProtocolGuid);
  // Building the path takes two allocations, first with the UART node and then with the
  // flow-control node. Failing the second covers a path that is half built and must not be
  // installed.
  for (size_t nth : {1u, 2u}) {
    SCOPED_TRACE(nth);
    platform().FailAllocation(nth);
    // The rounds use different rates, so the value in Mode shows that this call set it and not the
    // one before.
    EXPECT_EQ(Set(io, nth == 1 ? 9600 : 19200), EFI_DEVICE_ERROR);
    EXPECT_EQ(io->Mode->BaudRate, nth == 1 ? 9600u : 19200u);
    EXPECT_EQ(platform().InterfaceOn(SerialChild(0), gEfiDevicePathProtocolGuid), old_path);
    EXPECT_EQ(Record(io)->DevicePath, old_path);
  }
}

// An agent holding the path exclusively makes the reinstall fail. Its EFI_ACCESS_DENIED reaches
// the caller unchanged, whereas a failed allocation is reported as EFI_DEVICE_ERROR.
TEST_P(SerialAttributesTestForms, AFailedReinstallReturnsItsStatusAndDropsTheNewPath) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  EFI_HANDLE agent = NewAgent();
  VOID* path = nullptr;
  ASSERT_EQ(bs()->OpenProtocol(SerialChild(0), &gEfiDevicePathProtocolGuid, &path, agent, nullptr,
                               EFI_OPEN_PROTOCOL_EXCLUSIVE),
            EFI_SUCCESS);
  // Taken once the agent holds the path, so an equal count after Set means that the newly built
  // path was freed again.
  const size_t blocks = platform().LiveBlocksSinceEntry();
  EXPECT_EQ(Set(io, 9600), EFI_ACCESS_DENIED);
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), blocks);
  EXPECT_EQ(platform().InterfaceOn(SerialChild(0), gEfiDevicePathProtocolGuid), path);
  EXPECT_EQ(Uart(0).Divisor(), 12) << "the UART is already changed";
  // Ends the exclusive hold, which would otherwise also stand in the way of uninstalling the path
  // when the port is stopped.
  ASSERT_EQ(bs()->CloseProtocol(SerialChild(0), &gEfiDevicePathProtocolGuid, agent, nullptr), EFI_SUCCESS);
}

}  // namespace
