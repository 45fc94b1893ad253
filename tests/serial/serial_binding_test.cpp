// Binding the serial driver to Super I/O and platform-described ports: the child it
// makes, what it refuses, what a failed Start leaves behind, and that Stop releases
// everything the port held.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "tests/serial/serial_port_fixture.h"
#include "include/pi/sio.h"
#include "include/uefi/pci_serial_port_node.h"
#include "include/uefi/platform_serial_port.h"
#include "include/uefi/super_io.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// These three sizes make up the serial tail of a child path. The tests locate nodes by counting
// back from the end with them, since the part in front depends on the kind of port.
constexpr size_t kUartNodeSize = sizeof(UART_DEVICE_PATH);
constexpr size_t kFlowNodeSize = sizeof(UART_FLOW_CONTROL_DEVICE_PATH);
constexpr size_t kEndNodeSize = 4;

// The tail every child path ends with: the UART node at 115200 8N1 and the
// flow-control node, then the end node.
void ExpectSerialTail(const std::vector<uint8_t>& path) {
  // Guards the pointer arithmetic below, which would otherwise reach in front of the buffer. A
  // failed ASSERT leaves this helper but not the calling test.
  ASSERT_GE(path.size(), kUartNodeSize + kFlowNodeSize + kEndNodeSize);
  const uint8_t* uart = path.data() + path.size() - kEndNodeSize - kFlowNodeSize - kUartNodeSize;
  UART_DEVICE_PATH node;
  // The node can start at an odd offset within the path, so it is copied out instead of being read
  // through a cast pointer.
  std::memcpy(&node, uart, sizeof(node));
  EXPECT_EQ(node.Header.Type, MESSAGING_DEVICE_PATH);
  EXPECT_EQ(node.Header.SubType, MSG_UART_DP);
  // A reader of the path steps from node to node by this length, so it has to equal the
  // structure's size for the flow-control node to be found right behind.
  EXPECT_EQ(NodeLength(&node.Header), kUartNodeSize);
  EXPECT_EQ(node.BaudRate, 115200u);
  EXPECT_EQ(node.DataBits, 8);
  EXPECT_EQ(node.Parity, NoParity);
  EXPECT_EQ(node.StopBits, OneStopBit);

  UART_FLOW_CONTROL_DEVICE_PATH flow;
  std::memcpy(&flow, uart + kUartNodeSize, sizeof(flow));
  EXPECT_EQ(flow.Header.Type, MESSAGING_DEVICE_PATH);
  EXPECT_EQ(flow.Header.SubType, MSG_VENDOR_DP);
  EXPECT_EQ(NodeLength(&flow.Header), kFlowNodeSize);
  EXPECT_EQ(std::memcmp(&flow.Guid, &DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(flow.FlowControlMap, UART_FLOW_CONTROL_HARDWARE);

  // Type 0x7F and subtype 0xFF end the whole path. The length of 4, low byte first, is the bare
  // header.
  const uint8_t kEnd[] = {0x7F, 0xFF, 0x04, 0x00};
  EXPECT_EQ(std::memcmp(path.data() + path.size() - kEndNodeSize, kEnd, kEndNodeSize), 0);
}

class SerialBindingTest : public SerialPortTest {};

using SerialBindingTestForms = BothForms<SerialBindingTest>;
INSTANTIATE_BOTH_FORMS(SerialBindingTestForms);

TEST_P(SerialBindingTestForms, SuperIoPortsAreNamedInStartOrderAndCarryTheLine) {
  BuildMachine({Com1(), Com2()});
  // Binding the second port first tells the two possible numberings apart: names go by the order
  // of starting, so port 1 becomes COM1 although port 0 was described first.
  EFI_SERIAL_IO_PROTOCOL* second = Bind(1);  // UID 1 first
  EFI_SERIAL_IO_PROTOCOL* first = Bind(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  EXPECT_EQ(NameOfPort(1), u"COM1");
  EXPECT_EQ(NameOfPort(0), u"COM2");

  for (size_t port : {0u, 1u}) {
    SCOPED_TRACE(port);
    std::vector<uint8_t> path = ChildPath(port);
    // NodesOf leaves out the controller's end node, as the size check below shows: the child's
    // path has a single end node, after its own nodes.
    std::vector<uint8_t> controller = path_bytes::NodesOf(Port(port).SuperIo()->DevicePath());
    // std::equal compares as many bytes as the controller's path has, so the child's path must be
    // at least that long before it runs.
    ASSERT_GT(path.size(), controller.size());
    EXPECT_TRUE(std::equal(controller.begin(), controller.end(), path.begin())) << "the child's path extends the controller's";
    EXPECT_EQ(path.size(), controller.size() + kUartNodeSize + kFlowNodeSize + kEndNodeSize);
    ExpectSerialTail(path);
  }

  // Out through the UART at 115200 baud, one character time apart, and back in.
  const uint64_t start_ns = platform().NowNs();
  EXPECT_EQ(Write(first, "Hello").status, EFI_SUCCESS);
  EXPECT_EQ(Sent(0), "Hello");
  const std::vector<host::LineByte>& sent = Line(0).Received();
  ASSERT_EQ(sent.size(), 5u);
  const uint64_t char_ns = Uart(0).CharTimeNs();
  EXPECT_EQ(char_ns, 86805u) << "ten bits at 115200 baud";
  // Starts at the second byte because it measures gaps between neighbours. The tolerance of 2000
  // ns is a little over two percent of the 86805 ns a character takes.
  for (size_t i = 1; i < sent.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(sent[i].time_ns - sent[i - 1].time_ns), static_cast<double>(char_ns), 2000.0);
  }
  // Five characters must be through within six character times, about 521 microseconds, so the
  // driver may lose less than one character time in total, including the delay before the first
  // byte.
  EXPECT_LT(sent.back().time_ns - start_ns, 6 * char_ns);
  // Nothing sent on the first port may show up on the second, which would happen if both records
  // used the same base address.
  EXPECT_TRUE(Line(1).ReceivedBytes().empty());

  Line(1).SendPaced("ok");
  EXPECT_EQ(Receive(second, 1, 2), "ok");
}

// The COM number is shared with Super I/O ports and goes up with every port bound here, so the
// Super I/O port that comes third is COM3. A platform port has no controller path to extend, so
// its path begins with an ACPI node made for it.
TEST_P(SerialBindingTestForms, PlatformPortsGetAcpiNodesFromUidTenAndShareTheComNames) {
  host::PlatformPort mmio;
  mmio.mmio = 0xFED00000;
  host::PlatformPort io;
  io.io = 0x3E8;
  BuildMachine({mmio, io, Com1()});
  ASSERT_NE(Bind(0), nullptr);
  ASSERT_NE(Bind(1), nullptr);
  ASSERT_NE(Bind(2), nullptr);

  for (size_t port : {0u, 1u}) {
    SCOPED_TRACE(port);
    std::vector<uint8_t> path = ChildPath(port);
    ASSERT_EQ(path.size(), sizeof(ACPI_HID_DEVICE_PATH) + kUartNodeSize + kFlowNodeSize + kEndNodeSize);
    ACPI_HID_DEVICE_PATH acpi;
    std::memcpy(&acpi, path.data(), sizeof(acpi));
    EXPECT_EQ(acpi.Header.Type, ACPI_DEVICE_PATH);
    EXPECT_EQ(acpi.Header.SubType, ACPI_DP);
    EXPECT_EQ(NodeLength(&acpi.Header), sizeof(ACPI_HID_DEVICE_PATH));
    // A compressed EISA identifier: the low half 0x41D0 spells PNP and the high half is the
    // product number 0501, a 16550-compatible serial port.
    EXPECT_EQ(acpi.HID, 0x050141D0u);
    // Port 0 gets 10 and port 1 gets 11.
    EXPECT_EQ(acpi.UID, 10u + port);
    ExpectSerialTail(path);
  }
  EXPECT_EQ(NameOfPort(0), u"COM1");
  EXPECT_EQ(NameOfPort(1), u"COM2");
  EXPECT_EQ(NameOfPort(2), u"COM3");

  // The memory-mapped UART is reached byte by byte: register 7 is base + 7.
  EXPECT_EQ(Uart(0).Scr(), 0xAA);
  EXPECT_EQ(Write(SerialIoOf(0), "mm").status, EFI_SUCCESS);
  EXPECT_EQ(Sent(0), "mm");
}

// Covers a card port described by the platform and a PCI controller of either accepted subclass.
// With the build option on, the same kinds of port are bound.
TEST_P(SerialBindingTestForms, PciPortsAreRefusedInThisBuild) {
  host::PciCardPort card = PciCardComPort();
  host::PciSerial serial;
  serial.device = 3;
  serial.subclass = PCI_SUBCLASS_SERIAL;
  host::PciSerial other;
  other.device = 4;
  other.subclass = PCI_SUBCLASS_SCC_OTHER;
  other.bar = host::MemBar{1, 0xFE000000};
  BuildMachine({card, serial, other});

  for (size_t port = 0; port < 3; ++port) {
    SCOPED_TRACE(port);
    EXPECT_EQ(Supported(port), EFI_UNSUPPORTED);
    // Supported refusing is not enough: the normal connect path must not produce a child either.
    EXPECT_NE(Connect(port), EFI_SUCCESS);
    EXPECT_EQ(SerialChild(port), nullptr);
  }
  EXPECT_TRUE(Port(2).Pci()->AttributeCalls().empty()) << "nothing is enabled on a refused function";
}

TEST_P(SerialBindingTestForms, RemainingPathMustNameAUartForSuperIoButNotForPlatformPorts) {
  BuildMachine({Com1(), host::PlatformPort{.io = 0x3E8}});
  VENDOR_DEVICE_PATH other = {{MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}}, {}};
  EXPECT_EQ(Supported(0, &other.Header), EFI_UNSUPPORTED);
  // A platform port accepts the same vendor node that a Super I/O port refuses, so the remaining
  // path is not examined for it.
  EXPECT_EQ(Supported(1, &other.Header), EFI_SUCCESS);

  UART_DEVICE_PATH uart = {{MESSAGING_DEVICE_PATH, MSG_UART_DP, {sizeof(UART_DEVICE_PATH), 0}}, 0, 0, 0, 0, 0};
  EXPECT_EQ(Supported(0, &uart.Header), EFI_SUCCESS);
}

TEST_P(SerialBindingTestForms, StartReportsTheNewSettingsIntoTheCallersUartNode) {
  BuildMachine({Com1()});
  // The node asks for 9600 baud, seven data bits, odd parity and two stop bits, but the port
  // starts with its own defaults. Start writes those back into the node, so the caller's memory
  // has to be writable.
  UART_DEVICE_PATH uart = {{MESSAGING_DEVICE_PATH, MSG_UART_DP, {sizeof(UART_DEVICE_PATH), 0}}, 0, 9600, 7, 3, 3};
  ASSERT_EQ(Connect(0, &uart.Header), EFI_SUCCESS);
  EXPECT_EQ(uart.BaudRate, 115200u);
  EXPECT_EQ(uart.DataBits, 8);
  EXPECT_EQ(uart.Parity, 1);
  EXPECT_EQ(uart.StopBits, 1);
}

TEST_P(SerialBindingTestForms, AUartNodeTooShortForItsFieldsIsNotWrittenPast) {
  BuildMachine({Com1()});
  // A header-only UART node followed by bytes that belong to someone else.
  uint8_t remaining[32];
  // The fill value makes a stray write visible in the bytes behind the header.
  std::memset(remaining, 0x5A, sizeof(remaining));
  remaining[0] = MESSAGING_DEVICE_PATH;
  remaining[1] = MSG_UART_DP;
  // A length of 4 covers the header alone, so the rate and format would lie outside the node.
  // Start still succeeds but has to leave out the write-back that a full node gets.
  remaining[2] = 4;
  remaining[3] = 0;
  ASSERT_EQ(Connect(0, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(remaining)), EFI_SUCCESS);
  for (size_t i = 4; i < sizeof(remaining); ++i) EXPECT_EQ(remaining[i], 0x5A) << "byte " << i;
}

struct RefusedPortCase {
  const char* name;
  host::SuperIoPort port;
};

// Replaces the resource list but leaves the UART where Com1 puts it. Whether the driver finds the
// chip then depends on the address it takes from the list.
host::SuperIoPort WithResources(std::vector<host::SmallResource> items) {
  host::SuperIoPort port = Com1();
  port.resources = std::move(items);
  return port;
}

class SuperIoPortsNotStarted : public SerialBindingTest, public ::testing::WithParamInterface<RefusedPortCase> {};

// Supported accepts these ports because the resources and the UART are first looked at in Start.
// Start therefore has to undo its open of the controller and leave no timer event behind.
TEST_P(SuperIoPortsNotStarted, FailWithDeviceErrorAndLeaveTheControllerFree) {
  BuildMachine({GetParam().port});
  EXPECT_EQ(Supported(0), EFI_SUCCESS);
  EXPECT_EQ(Start(0), EFI_DEVICE_ERROR);
  EXPECT_EQ(SerialChild(0), nullptr);
  EXPECT_EQ(DriverOpens(0, gSuperIoLogicalDeviceProtocolGuid), 0u);
  EXPECT_EQ(platform().LiveEventsSinceEntry(), 0u);
}

// The resource list remains correct here, so the driver gets an address and fails at the presence
// test. The two helpers below make it fail before it has an address.
host::SuperIoPort NoUart() {
  host::SuperIoPort port = Com1();
  port.uart = std::nullopt;
  return port;
}
host::SuperIoPort FailingResources() {
  host::SuperIoPort port = Com1();
  port.resources_status = EFI_DEVICE_ERROR;
  return port;
}
host::SuperIoPort NullResources() {
  host::SuperIoPort port = Com1();
  port.null_resources = true;
  return port;
}

// In a small resource item the low three bits of the first byte give the number of bytes that
// follow. 0x41 and 0x49 are an I/O port and a fixed I/O item with a length of 1, while the base
// address takes two bytes and, in the first kind, comes after a flags byte. Reading it anyway
// would run into the next item.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuperIoPortsNotStarted,
    ::testing::Values(RefusedPortCase{"NothingAnswersAtTheAddress", NoUart()},
                      RefusedPortCase{"ResourcesCannotBeRead", FailingResources()},
                      RefusedPortCase{"NoResourceList", NullResources()},
                      RefusedPortCase{"OnlyAnIrq", WithResources({host::resource::Irq(1 << 4)})},
                      // An I/O port item whose length stops before its base address.
                      RefusedPortCase{"TruncatedIoItem", WithResources({{0x41, 0x01}})},
                      RefusedPortCase{"TruncatedFixedIoItem", WithResources({{0x49, 0xF8}})}), RowName());

struct ResourceCase {
  const char* name;
  std::vector<host::SmallResource> items;
};

class SuperIoResourceForms : public SerialBindingTest, public ::testing::WithParamInterface<ResourceCase> {};

TEST_P(SuperIoResourceForms, FindTheUartAtTheLastIoItem) {
  BuildMachine({WithResources(GetParam().items)});
  EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(Record(io)->BaseAddress, 0x3F8u);
  EXPECT_EQ(Write(io, "x").status, EFI_SUCCESS);
  EXPECT_EQ(Sent(0), "x");
}

// The interrupt stands before or after the I/O item, so the order of kinds does not matter. With
// two I/O items the later one counts: 0x2E8 is replaced by 0x3F8. A truncated item in last place
// must not displace the valid address found before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuperIoResourceForms,
    ::testing::Values(
        ResourceCase{"IoPort", {host::resource::IoPort(0x3F8), host::resource::Irq(1 << 4)}},
        ResourceCase{"FixedIo", {host::resource::Irq(1 << 4), host::resource::FixedIo(0x3F8)}},
        ResourceCase{"LastOfTwoWins", {host::resource::IoPort(0x2E8), host::resource::FixedIo(0x3F8)}},
        ResourceCase{"OtherItemsPassedOver",
                     {host::resource::Dma(1 << 2), host::resource::IoPort(0x3F8), host::resource::Irq(1 << 4)}},
        ResourceCase{"TruncatedItemSkipped", {host::resource::IoPort(0x3F8), {0x41, 0x01}}}), RowName());

TEST_P(SerialBindingTestForms, StopReleasesTheChildThenTheController) {
  BuildMachine({Com1()});
  ASSERT_NE(Bind(0), nullptr);
  EFI_HANDLE child = SerialChild(0);
  // The driver's own open keeps others from binding the controller. The child's open ties the
  // child to the controller, and it is the one that goes first.
  EXPECT_EQ(DriverOpens(0, gSuperIoLogicalDeviceProtocolGuid), 2u) << "by driver, and for the child";
  // A bound controller is refused.
  EXPECT_EQ(Supported(0), EFI_UNSUPPORTED);

  // Stop works in two steps, as the calling convention for bus drivers asks: one call with the
  // children, then one with none to close the controller. The first leaves the driver's open in
  // place, so the count drops from 2 to 1.
  EXPECT_EQ(SerialBinding()->Stop(SerialBinding(), Port(0).Handle(), 1, &child), EFI_SUCCESS);
  EXPECT_FALSE(platform().IsHandle(child));
  EXPECT_EQ(DriverOpens(0, gSuperIoLogicalDeviceProtocolGuid), 1u);
  EXPECT_EQ(SerialBinding()->Stop(SerialBinding(), Port(0).Handle(), 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(DriverOpens(0, gSuperIoLogicalDeviceProtocolGuid), 0u);
  EXPECT_EQ(SerialBinding()->Stop(SerialBinding(), Port(0).Handle(), 0, nullptr), EFI_DEVICE_ERROR)
      << "nothing is left to close";
}

// What it does is of no interest; the test needs an address that differs from the driver's own
// Reset.
EFI_STATUS EFIAPI WrappedReset(EFI_SERIAL_IO_PROTOCOL*) { return EFI_SUCCESS; }

// Firmware that wraps a port's operations (to log or filter them) leaves the port
// this driver's: it is still named, probed and stopped.
TEST_F(SerialBindingTest, APortWhoseOperationsAreWrappedStaysThisDriversPort) {
  BuildMachine({Com1()});
  EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
  ASSERT_NE(io, nullptr);
  // Recognising the port by its function pointers would fail from here on, so the driver has to
  // identify its ports in some other way.
  io->Reset = WrappedReset;
  EXPECT_EQ(NameOfPort(0), u"COM1");
  // The count is taken before the probe because binding has already written to the UART.
  const size_t writes = Uart(0).Writes().size();
  EXPECT_FALSE(SerialPortIsUnusable(io));
  EXPECT_GT(Uart(0).Writes().size(), writes) << "the probe ran on the UART";
  EXPECT_EQ(Disconnect(0), EFI_SUCCESS);
  EXPECT_EQ(SerialChild(0), nullptr);
}

TEST_P(SerialBindingTestForms, StopClosesAnArmedRecoveryTimer) {
  BuildMachine({Com1()});
  EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
  ASSERT_NE(io, nullptr);
  Record(io)->TxTimeouts = 10;  // as after ten transmit timeouts
  Uart(0).SetTransmitterStuck(true);
  // The failed write is what arms the timer: the count set above has reached the point where
  // recovery is scheduled, and the stuck transmitter supplies one more timeout.
  EXPECT_EQ(Write(io, "x").status, EFI_DEVICE_ERROR);
  ASSERT_TRUE(Record(io)->RecoveryTimerArmed);

  // The timer's notification works on the port's record, so Stop has to close the event before it
  // frees the record.
  ASSERT_EQ(Disconnect(0), EFI_SUCCESS);
  EXPECT_EQ(platform().LiveEventsSinceEntry(), 0u);
  platform().AdvanceTime(3'000'000'000ull);  // a notification on the freed record would show here
}

TEST_P(SerialBindingTestForms, AThousandStartStopCyclesLeakNothing) {
  BuildMachine({Com1(), host::PlatformPort{.io = 0x3E8}});
  // The number in the name goes on rising after a Stop. The first ten starts use fixed names, so
  // the remaining 990 cycles allocate a name and have to free it.
  for (int cycle = 0; cycle < 1000; ++cycle) {
    // Both kinds in turn; from the eleventh start on the names are pool strings.
    const size_t port = cycle % 2;
    ASSERT_EQ(Connect(port), EFI_SUCCESS) << "cycle " << cycle;
    ASSERT_EQ(Disconnect(port), EFI_SUCCESS) << "cycle " << cycle;
  }
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), 0u);
  EXPECT_EQ(platform().LiveEventsSinceEntry(), 0u);
}

struct AllocationCase {
  const char* name;
  host::PortDescription port;
  size_t nth;
  EFI_STATUS status;
};

// Run against both forms of the image: a row of allocation cases per form.
class StartAllocationFailures : public RowsInBothForms<SerialBindingTest, AllocationCase> {};

// Start is called without Supported, so the row's number counts from Start's first allocation and
// no blocks may remain. The body checks the protocols of all three kinds of port; on a port that
// lacks one of them the count is 0 anyway.
TEST_P(StartAllocationFailures, ReturnTheirStatusAndLeaveNothingBehind) {
  BuildMachine({Row().port});
  platform().FailAllocation(Row().nth);
  EXPECT_EQ(Start(0), Row().status);
  EXPECT_EQ(SerialChild(0), nullptr);
  EXPECT_EQ(DriverOpens(0, gSuperIoLogicalDeviceProtocolGuid), 0u);
  EXPECT_EQ(DriverOpens(0, gPlatformSerialPortProtocolGuid), 0u);
  EXPECT_EQ(DriverOpens(0, gEfiSioProtocolGuid), 0u);
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), 0u);
  EXPECT_EQ(platform().LiveEventsSinceEntry(), 0u);
  // The controller is free for the next attempt.
  EXPECT_EQ(Start(0), EFI_SUCCESS);
}

const host::PortDescription kSuperIoPort = Com1();
// Offers the PI protocol instead, so Start takes another route to the controller. Its rows must
// still show the same order of allocations and the same statuses.
const host::PortDescription kPiSuperIoPort = host::SuperIoPort{.protocols = host::SuperIoProtocols::Pi};
const host::PortDescription kPlatformPort = host::PlatformPort{.io = 0x3E8};

// The allocations of Start in their order: the record; the parent path (a copy of
// the controller's, or the ACPI node a platform port gets); the port's path, built
// with the UART node and then with the flow-control node.
const AllocationCase kAllocationCases[] = {
    {.name = "SuperIoRecord", .port = kSuperIoPort, .nth = 1, .status = EFI_OUT_OF_RESOURCES},
    {.name = "SuperIoParentPath", .port = kSuperIoPort, .nth = 2, .status = EFI_DEVICE_ERROR},
    {.name = "SuperIoPathWithUartNode", .port = kSuperIoPort, .nth = 3, .status = EFI_DEVICE_ERROR},
    {.name = "SuperIoPathWithFlowControlNode", .port = kSuperIoPort, .nth = 4, .status = EFI_DEVICE_ERROR},
    {.name = "PiSuperIoRecord", .port = kPiSuperIoPort, .nth = 1, .status = EFI_OUT_OF_RESOURCES},
    {.name = "PiSuperIoParentPath", .port = kPiSuperIoPort, .nth = 2, .status = EFI_DEVICE_ERROR},
    {.name = "PiSuperIoPathWithUartNode", .port = kPiSuperIoPort, .nth = 3, .status = EFI_DEVICE_ERROR},
    {.name = "PiSuperIoPathWithFlowControlNode", .port = kPiSuperIoPort, .nth = 4, .status = EFI_DEVICE_ERROR},
    {.name = "PlatformPortRecord", .port = kPlatformPort, .nth = 1, .status = EFI_OUT_OF_RESOURCES},
    {.name = "PlatformPortParentPath", .port = kPlatformPort, .nth = 2, .status = EFI_DEVICE_ERROR},
    {.name = "PlatformPortPathWithUartNode", .port = kPlatformPort, .nth = 3, .status = EFI_DEVICE_ERROR},
    {.name = "PlatformPortPathWithFlowControlNode", .port = kPlatformPort, .nth = 4, .status = EFI_DEVICE_ERROR},
};
INSTANTIATE_ROWS_IN_BOTH_FORMS(StartAllocationFailures, kAllocationCases);

// Together with the rows above this fixes the number of allocations at four: the failure waits for
// a fifth that does not come. The name is not among them, since early COM names are not pool
// strings.
TEST_P(SerialBindingTestForms, StartNeedsNoFurtherAllocations) {
  BuildMachine({Com1()});
  platform().FailAllocation(5);
  EXPECT_EQ(Start(0), EFI_SUCCESS);
}

struct FifoClassCase {
  const char* name;
  host::UartKind kind;
  bool unknown_fifo_state;  // IIR bits 7:6 read 01, which no known chip gives
  UINT32 uart_type;
};

// The UART's registers with IIR bits 7:6 forced to 01.
class UnknownFifoState final : public host::BusDevice {
 public:
  // Keeps a reference, so the UART must outlive this object, and this object must be off the bus
  // before it goes out of scope.
  explicit UnknownFifoState(host::Uart16550& uart) : uart_(uart) {}
  uint8_t Read(uint64_t offset) override {
    const uint8_t value = uart_.Read(offset);
    // Clears bits 7:6 and sets bit 6, so 0xC1 becomes 0x41. The interrupt bits below stay as they
    // were, and reads of other registers pass through unchanged.
    return offset == host::uart::kIirFcr ? static_cast<uint8_t>((value & 0x3F) | 0x40) : value;
  }
  // Writes go on to the real UART, so its list of writes is complete in the odd case too.
  void Write(uint64_t offset, uint8_t value) override { uart_.Write(offset, value); }

 private:
  host::Uart16550& uart_;
};

class FifoClassification : public SerialBindingTest, public ::testing::WithParamInterface<FifoClassCase> {};

TEST_P(FifoClassification, FollowsTheFifoStateTheUartReports) {
  BuildMachine({Com1(GetParam().kind)});
  UnknownFifoState odd(Uart(0));
  if (GetParam().unknown_fifo_state) {
    // The wrapper takes over the UART's address range, so the UART has to leave the bus first.
    // This must happen before Bind, because the chip is classified during Start.
    platform().Bus().Unmap(&Uart(0));
    platform().Bus().Map(host::AddressSpace::Io, 0x3F8, host::uart::kRegisterCount, &odd);
  }
  EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(Record(io)->UartType, GetParam().uart_type);
  // Protects the two indexed accesses below.
  ASSERT_GE(Uart(0).Writes().size(), 2u);
  EXPECT_EQ(Uart(0).Writes()[0].offset, host::uart::kScr) << "the presence test comes first";
  EXPECT_EQ(Uart(0).Writes()[1].offset, host::uart::kIirFcr);
  EXPECT_EQ(Uart(0).Writes()[1].value, 0x01) << "then the FIFO is enabled to see how IIR answers";
  // The wrapper is a local object and about to be destroyed. The real UART takes its place again
  // so that stopping the port still finds a chip.
  if (GetParam().unknown_fifo_state) {
    platform().Bus().Unmap(&odd);
    platform().Bus().Map(host::AddressSpace::Io, 0x3F8, host::uart::kRegisterCount, &Uart(0));
  }
}

// With the FIFO enabled, bits 7:6 of the interrupt identification register read 00 on a chip
// without one, 10 on the 16550 with its unusable FIFO and 11 on the 16550A. These give types 1, 2
// and 3. The remaining pattern, 01, gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, FifoClassification,
                         ::testing::Values(FifoClassCase{.name = "NoFifo", .kind = host::UartKind::Uart16450,
                                                         .unknown_fifo_state = false, .uart_type = 1},
                                           FifoClassCase{.name = "FifoUnusable", .kind = host::UartKind::Uart16550,
                                                         .unknown_fifo_state = false, .uart_type = 2},
                                           FifoClassCase{.name = "WorkingFifo", .kind = host::UartKind::Uart16550A,
                                                         .unknown_fifo_state = false, .uart_type = 3},
                                           FifoClassCase{.name = "UnknownPattern", .kind = host::UartKind::Uart16550A,
                                                         .unknown_fifo_state = true, .uart_type = 0}),
                         RowName());

// A protocol notification on Serial I/O that runs while Start installs the child,
// doing what another component might do at that moment.
class InstallNotification {
 public:
  using Action = void (*)(InstallNotification& self, EFI_HANDLE child);
  // The event keeps this object's address as its context, so the object must stay in place while
  // it exists. The test sets controller, and agent where the action needs it, before it calls
  // Start.
  InstallNotification(EFI_BOOT_SERVICES* bs, host::Platform& platform, Action action)
      : bs_(bs), platform_(platform), action_(action) {
    EXPECT_EQ(bs_->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Notify, this, &event_), EFI_SUCCESS);
    EXPECT_EQ(bs_->RegisterProtocolNotify(&gEfiSerialIoProtocolGuid, event_, &registration_), EFI_SUCCESS);
  }
  // Closing the event ends the notifications, which would otherwise use an object that is gone.
  ~InstallNotification() { bs_->CloseEvent(event_); }

  EFI_BOOT_SERVICES* bs_;
  host::Platform& platform_;
  EFI_HANDLE agent = nullptr;
  EFI_HANDLE controller = nullptr;
  EFI_HANDLE child = nullptr;

 private:
  static VOID EFIAPI Notify(EFI_EVENT, VOID* context) {
    auto* self = static_cast<InstallNotification*>(context);
    std::vector<EFI_HANDLE> handles = self->platform_.HandlesWith(gEfiSerialIoProtocolGuid);
    // The event can be signalled without a port being present, and again after the action has run.
    // Both cases end here, so the action runs at most once.
    if (handles.empty() || self->child != nullptr) return;
    // Recorded before the action runs, so a signal raised by the action itself finds the child set
    // and returns.
    self->child = handles.front();
    self->action_(*self, self->child);
  }
  Action action_;
  EFI_EVENT event_ = nullptr;
  // Registration requires a place for this value. Nothing reads it, because the handles are looked
  // up by protocol instead.
  VOID* registration_ = nullptr;
};

// The Super I/O driver takes its device away just as the port's child appears, so
// the child cannot hold the controller open.
void TakeSuperIoAway(InstallNotification& n, EFI_HANDLE) {
  // Uninstalling asks for the interface pointer as well as the GUID, so the installed one is
  // looked up first.
  auto* superio = static_cast<SUPER_IO_LOGICAL_DEVICE_PROTOCOL*>(
      n.platform_.InterfaceOn(n.controller, gSuperIoLogicalDeviceProtocolGuid));
  EXPECT_EQ(n.bs_->UninstallProtocolInterface(n.controller, &gSuperIoLogicalDeviceProtocolGuid, superio),
            EFI_SUCCESS);
}

TEST_P(SerialBindingTestForms, AChildThatCannotHoldItsControllerIsTakenDownAgain) {
  BuildMachine({Com1()});
  InstallNotification notification(bs(), platform(), TakeSuperIoAway);
  // Has to be set before Start, since the notification fires inside it and uses this handle.
  notification.controller = Port(0).Handle();
  EXPECT_EQ(Start(0), EFI_DEVICE_ERROR);
  // Shows that the notification ran. Without it the next check could pass simply because no child
  // was ever installed.
  ASSERT_NE(notification.child, nullptr);
  EXPECT_FALSE(platform().IsHandle(notification.child));
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), 0u);
  EXPECT_EQ(platform().LiveEventsSinceEntry(), 1u) << "only the test's own notification event";
  // Put the device back so the machine can take it down.
  ASSERT_EQ(bs()->InstallProtocolInterface(&notification.controller, &gSuperIoLogicalDeviceProtocolGuid,
                                           EFI_NATIVE_INTERFACE, Port(0).SuperIo()->Protocol()),
            EFI_SUCCESS);
}

// As above, and someone also holds the new Serial I/O exclusively, so the child's
// protocols cannot be uninstalled: the record they point to must stay valid.
void TakeSuperIoAwayAndHoldThePort(InstallNotification& n, EFI_HANDLE child) {
  VOID* io = nullptr;
  // Both actions take place while the child's protocols are being installed, so by the time Start
  // tries to open the controller for the child it can neither finish nor undo its work.
  EXPECT_EQ(n.bs_->OpenProtocol(child, &gEfiSerialIoProtocolGuid, &io, n.agent, nullptr, EFI_OPEN_PROTOCOL_EXCLUSIVE),
            EFI_SUCCESS);
  TakeSuperIoAway(n, child);
}

TEST_P(SerialBindingTestForms, AChildThatCannotBeTakenDownKeepsItsRecord) {
  BuildMachine({Com1()});
  InstallNotification notification(bs(), platform(), TakeSuperIoAwayAndHoldThePort);
  notification.controller = Port(0).Handle();
  notification.agent = NewAgent();
  // Start reports failure although the child still exists. Freeing the record here would leave the
  // installed protocols pointing into freed memory.
  EXPECT_EQ(Start(0), EFI_DEVICE_ERROR);
  ASSERT_TRUE(platform().IsHandle(notification.child));

  // The holder can still use the port it holds.
  auto* io = static_cast<EFI_SERIAL_IO_PROTOCOL*>(platform().InterfaceOn(notification.child, gEfiSerialIoProtocolGuid));
  ASSERT_NE(io, nullptr);
  // A write uses the base address and state in the record, so it works only if the record was kept
  // intact.
  EXPECT_EQ(Write(io, "still here").status, EFI_SUCCESS);
  EXPECT_EQ(Sent(0), "still here");

  ASSERT_EQ(bs()->InstallProtocolInterface(&notification.controller, &gSuperIoLogicalDeviceProtocolGuid,
                                           EFI_NATIVE_INTERFACE, Port(0).SuperIo()->Protocol()),
            EFI_SUCCESS);
  AllowLeftoverAllocations();  // the abandoned child's record, deliberately kept
}

TEST_P(SerialBindingTestForms, AStopWhoseUninstallFailsKeepsThePortForALaterStop) {
  BuildMachine({Com1()});
  EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
  ASSERT_NE(io, nullptr);
  EFI_HANDLE child = SerialChild(0);
  EFI_HANDLE agent = NewAgent();
  VOID* held = nullptr;
  // The exclusive open makes the uninstall of the child's protocols fail, which is the one step of
  // Stop this test is about.
  ASSERT_EQ(bs()->OpenProtocol(child, &gEfiSerialIoProtocolGuid, &held, agent, nullptr, EFI_OPEN_PROTOCOL_EXCLUSIVE),
            EFI_SUCCESS);

  EXPECT_EQ(SerialBinding()->Stop(SerialBinding(), Port(0).Handle(), 1, &child), EFI_DEVICE_ERROR);
  EXPECT_TRUE(platform().IsHandle(child));
  // Stop gives up the child's open of the controller before it uninstalls. When the uninstall
  // fails the open has to be restored, or a later Stop would not find the child under its
  // controller.
  EXPECT_EQ(SerialChild(0), child) << "the child holds its controller open again";
  EXPECT_EQ(Write(io, "alive").status, EFI_SUCCESS);
  EXPECT_EQ(Sent(0), "alive");

  ASSERT_EQ(bs()->CloseProtocol(child, &gEfiSerialIoProtocolGuid, agent, nullptr), EFI_SUCCESS);
  // The same request succeeds once the hold is gone, so the failed attempt left no state behind
  // that blocks another.
  EXPECT_EQ(Disconnect(0), EFI_SUCCESS);
  EXPECT_FALSE(platform().IsHandle(child));
}

}  // namespace
